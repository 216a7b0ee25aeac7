// Renderers: each property as a paragraph, the card boundaries, the
// properties whose name is not known, and the summary block.  Only the
// dispatch uses them.
#pragma once

#include "block/block.h"

// What a text-shaped property does beyond label and value.
enum TextExtra : unsigned {
  kWithTypeList = 1u,       // the type list ends the label line
  kValueStyleAgain = 2u,    // the value style once more after the list
  kWithValueKindNote = 4u,  // a value given by reference is shown as a note
  kInlineObject = 8u,       // a base64 value is an embedded object
};

// A property shown as its label and its value as text; the dispatch table
// holds one of these for each such property.
struct TextProperty {
  std::int32_t label;
  std::int32_t labelEndsLine;
  unsigned extras;
};

void RenderTextProperty(ProcBlock *b, const TextProperty &p);

// Properties with renderers of their own, and the type list.
void RenderN(ProcBlock *b);
void RenderAdr(ProcBlock *b);
void RenderOrg(ProcBlock *b);
void RenderRev(ProcBlock *b);
void EmitTypeList(ProcBlock *b);

// Card boundaries and unknown properties.
void FindNextCard(ProcBlock *b);
void SkipAgentCard(ProcBlock *b);
void SkipNestedCard(ProcBlock *b);  // the skipping itself, silent in both passes
void RenderUnknownProperty(ProcBlock *b);

// Summary block.
void EmitSummary(ProcBlock *b);
