#!/usr/bin/env python3
"""The layer check the build runs: no source file includes a header of a higher layer.

Usage: check_layers.py ROOT FOLDER...

The folders (relative to ROOT) are the layers, lowest first; a layer's
headers are included by its folder's last name ("core/Log.h" for
engine/core). A file directly in a layer's folder may include headers of its
own layer and of the layers below it. Every include of a higher layer is
printed as "<file>:<line> includes <header>: <layer> may not include <higher>
(layers: a < b < ...)" and the check fails (exit status 1).
"""

import re
import sys
from pathlib import Path

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def back_edges(root, folders):
    """(file, line number, header, layer, higher layer) for every include of a higher layer."""
    names = [Path(folder).name for folder in folders]
    rank = {name: index for index, name in enumerate(names)}
    found = []
    for index, folder in enumerate(folders):
        for path in sorted((root / folder).iterdir()):
            if not path.is_file() or path.suffix not in SOURCE_SUFFIXES:
                continue
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(1)
                target = header.split("/", 1)[0] if "/" in header else None
                if target in rank and rank[target] > index:
                    found.append((path.relative_to(root).as_posix(), number, header, names[index], target))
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
    order = " < ".join(Path(folder).name for folder in folders)
    edges = back_edges(root, folders)
    for file, number, header, layer, higher in edges:
        print(f"{file}:{number} includes {header}: {layer} may not include {higher} (layers: {order})",
              file=sys.stderr)
    return 1 if edges else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
