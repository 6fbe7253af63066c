#!/usr/bin/env python3
"""check_layers.py - fails on an include that goes against the layer order of the README.

Every layer sees the whole include root, so linking alone does not catch a header-only type
included from a layer below it. This script reads the layer order from the README's Layout
section (its one home) and every `#include "folder/..."` under PostlarkFeature/ (subfolders count as
their layer) and the Tamber libraries, and reports each include of a higher layer, of a sibling route
family, of a side layer (`desktop`, the widget kit `widgets`) from a layer not named as its user, of a
layer above a side layer's base from the side layer, and of PostlarkFeature from a Tamber library, as
path:line.

Usage: check_layers.py [--root DIR]   (exit 0: clean, 1: violations, 2: unreadable layer list)
"""

import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/')
NAME = re.compile(r"`([A-Za-z]+)/?`")


class LayerOrder:
    """The order read from the README: a rank per layer, the peer groups that may not include one
    another, the side layers (name -> the layer they sit on, the layers that may include them) and
    the libraries that never include PostlarkFeature."""

    def __init__(self):
        self.rank = {}
        self.peers = set()
        self.side = {}
        self.outside = set()

    @staticmethod
    def read(readme_text):
        section = re.search(r"^## Layout\n(.*?)(?=^## )", readme_text, re.S | re.M)
        if not section:
            raise ValueError("README has no Layout section")
        text = " ".join(section.group(1).split())
        chain = re.search(r"(`text`.*?< `shell`)", text)
        if not chain:
            raise ValueError("Layout section has no layer chain from `text` to `shell`")
        order = LayerOrder()
        # Parenthesised notes may hold "<" or names of their own; only the names between them count.
        steps = re.sub(r"\([^()]*\)", "", chain.group(1)).split(" < ")
        for rank, step in enumerate(steps):
            names = NAME.findall(step)
            if not names:
                raise ValueError(f"layer step without a name: {step.strip()!r}")
            for name in names:
                order.rank[name] = rank
            if "route families" in step:
                order.peers = set(names)
        for name, base, named_users in re.findall(
                r"`(\w+)` \([^()]*\) sits on `(\w+)` and is linked by ((?:the )?`?\w+`?(?:(?:, | and )`?\w+`?)*)",
                text):
            users = tuple(word for word in re.findall(r"\w+", named_users) if word not in ("the", "and"))
            order.side[name] = (base, users)
        # A side layer may be linked by another side layer (the desktop services use the kit).
        for name, (base, users) in order.side.items():
            if base not in order.rank or any(user not in order.layers() for user in users):
                raise ValueError(f"side layer {name} sits on or is linked by an unknown layer")
        for outside in re.findall(r"((?:`\w+/` and )*`\w+/`) \([^()]*\) never link `PostlarkFeature`", text):
            order.outside.update(NAME.findall(outside))
        return order

    def layers(self):
        return set(self.rank) | set(self.side)

    def violation(self, layer, included):
        """Why `layer` may not include from `included`; None when it may."""
        if layer in self.outside:
            if included in self.layers():
                return f"{layer} never includes PostlarkFeature (includes {included}/)"
            return None
        if included == layer or included not in self.layers():
            return None
        if included in self.side:
            base, users = self.side[included]
            if layer not in users:
                named = " and ".join(filter(None, [", ".join(users[:-1]), users[-1]]))
                return f"{layer} includes {included}/, which only {named} may include"
            return None
        if layer in self.side:
            base, _ = self.side[layer]
            if self.rank[included] > self.rank[base]:
                return f"{layer} sits on {base} and includes the higher layer {included}/"
            return None
        if layer not in self.rank:
            return None
        if layer in self.peers and included in self.peers:
            return f"route family {layer} includes its peer {included}/"
        if self.rank[included] > self.rank[layer]:
            return f"{layer} includes the higher layer {included}/"
        return None


def violations(root):
    order = LayerOrder.read((root / "README.md").read_text(encoding="utf-8"))
    found = []
    folders = [(root / "PostlarkFeature" / name, name) for name in sorted(order.layers())]
    folders += [(root / name, name) for name in sorted(order.outside)]
    for folder, layer in folders:
        if not folder.is_dir():
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in (".hpp", ".cpp", ".h"):
                continue
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = match.group(1)
                if included == "PostlarkFeature":
                    included = line.split('"')[1].split("/")[1]
                reason = order.violation(layer, included)
                if reason:
                    found.append(f"{path.relative_to(root)}:{number}: {reason}")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=pathlib.Path, default=pathlib.Path(__file__).resolve().parent.parent)
    arguments = parser.parse_args()
    try:
        found = violations(arguments.root)
    except (OSError, ValueError) as error:
        print(f"check_layers: {error}", file=sys.stderr)
        return 2
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
