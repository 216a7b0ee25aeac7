// Renderers: each property as a paragraph, the card boundaries, the
// properties whose name is not known, and the summary block.  Only the
// dispatch uses them.
#pragma once

#include "block/block.h"

// Property renderers and the type list.
void EmitTypeList(ProcBlock *b);
void RenderN(ProcBlock *b);
void RenderFn(ProcBlock *b);
void RenderAdr(ProcBlock *b);
void RenderLabel(ProcBlock *b);
void RenderBday(ProcBlock *b);
void RenderMailer(ProcBlock *b);
void RenderTz(ProcBlock *b);
void RenderVersion(ProcBlock *b);
void RenderRev(ProcBlock *b);
void RenderTel(ProcBlock *b);
void RenderOrg(ProcBlock *b);
void RenderTitle(ProcBlock *b);
void RenderRole(ProcBlock *b);
void RenderEmail(ProcBlock *b);
void RenderGeo(ProcBlock *b);
void RenderUrl(ProcBlock *b);
void RenderUid(ProcBlock *b);
void RenderKey(ProcBlock *b);
void RenderNote(ProcBlock *b);
void RenderLogo(ProcBlock *b);
void RenderSound(ProcBlock *b);
void RenderPhoto(ProcBlock *b);

// Card boundaries and unknown properties.
void FindNextCard(ProcBlock *b);
void SkipAgentCard(ProcBlock *b);
void SkipNestedCard(ProcBlock *b);  // the skipping itself, silent in both passes
void RenderUnknownProperty(ProcBlock *b);

// Summary block.
void EmitSummary(ProcBlock *b);
