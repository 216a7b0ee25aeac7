"""Reads every card of a vCard file with Python vobject and touches every
property's value; prints the card and property counts."""
import sys

import vobject


def main():
    cards = props = chars = 0
    with open(sys.argv[1], encoding="utf-8", errors="replace", newline="") as f:
        for card in vobject.readComponents(f, allowQP=True):
            cards += 1
            for child in card.getChildren():
                props += 1
                value = child.value
                chars += len(value) if hasattr(value, "__len__") else 1
    print("cards %d properties %d value-length %d" % (cards, props, chars))


if __name__ == "__main__":
    main()
