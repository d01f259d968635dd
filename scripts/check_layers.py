#!/usr/bin/env python3
"""The layer check the build runs: no source file reaches a header of a higher layer.

Usage: check_layers.py ROOT FOLDER...

The folders (relative to ROOT) are the layers, lowest first; a layer's
headers are included by its folder's last name ("core/Log.h" for
engine/core). A file anywhere below a layer's folder may include headers of
its own layer and of the layers below it. Each library's include path holds
only its own and lower layers, but a quoted include also searches the
including file's own folder, so the check refuses every include the
compiler would let round that wall:
- an include of a higher layer: "<file>:<line> includes <header>: <layer>
  may not include <higher> (layers: a < b < ...)";
- a path with a "." or ".." part ("../editor/X.h", "./X.h",
  "world/../editor/X.h"): "<file>:<line> includes <header>: a path with .
  or .. may reach any layer; include by layer folder";
- an include through a macro: "<file>:<line> includes <text>: an include
  through a macro cannot be checked".
Every refused include is printed on standard error and the check fails
(exit status 1).
"""

import re
import sys
from pathlib import Path

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\b\s*(.*?)\s*$')
NAMED = re.compile(r'^[<"]([^>"]+)[>"]')


def refusals(root, folders):
    """(file, line number, message) for every include that may reach a higher layer."""
    names = [Path(folder).name for folder in folders]
    rank = {name: index for index, name in enumerate(names)}
    order = " < ".join(names)
    found = []
    for index, folder in enumerate(folders):
        for path in sorted((root / folder).rglob("*")):
            if not path.is_file() or path.suffix not in SOURCE_SUFFIXES:
                continue
            file = path.relative_to(root).as_posix()
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, start=1):
                include = INCLUDE.match(line)
                if not include:
                    continue
                named = NAMED.match(include.group(1))
                if not named:
                    found.append((file, number,
                                  f"includes {include.group(1)}: an include through a macro cannot be checked"))
                    continue
                header = named.group(1)
                parts = header.split("/")
                if "." in parts or ".." in parts:
                    found.append((file, number,
                                  f"includes {header}: a path with . or .. may reach any layer; "
                                  "include by layer folder"))
                elif len(parts) > 1 and rank.get(parts[0], -1) > index:
                    found.append((file, number, f"includes {header}: {names[index]} may not include {parts[0]} "
                                  f"(layers: {order})"))
    return found


def main(argv):
    if len(argv) < 3:
        print("usage: check_layers.py ROOT FOLDER... (layers, lowest first)", file=sys.stderr)
        return 2
    root = Path(argv[1])
    folders = argv[2:]
    missing = [folder for folder in folders if not (root / folder).is_dir()]
    if missing:
        print("check_layers.py: no such layer folder: " + ", ".join(missing), file=sys.stderr)
        return 2
    found = refusals(root, folders)
    for file, number, message in found:
        print(f"{file}:{number} {message}", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
