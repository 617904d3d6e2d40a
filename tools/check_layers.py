#!/usr/bin/env python3
"""Fails when a folder of src/ includes a header of a folder it may not use.

Each folder is a library (or part of one) that links only the layers below
it; the linker would say so too, but late and not always (a header-only
use links fine). The table is the layer order of docs/architecture.md.
Also fails for a folder the table does not know, and for a folder that
holds more than 40 .cpp/.h files of its own.

  tools/check_layers.py SRC_DIR
"""
import os
import re
import sys

# What each folder links directly; a folder may include its own headers and
# those of everything below it.
LINKS = {
    "base": [],
    "text": [],
    "protocol": ["base"],
    "settings": ["base", "text", "protocol"],
    "store": ["base", "text"],
    "engine": ["store", "base", "text"],
    "net": ["engine", "settings"],
    "desktop": ["engine", "settings"],
    "services": ["net", "engine", "settings", "store", "protocol"],
    # The game: one folder per subsystem, over the services.
    "payout": ["game"],
    "core": ["game"],
    "ads": ["game"],
    "online": ["game"],
    "ui": ["game"],
    "localization": ["game"],
    "scenes": ["game"],
    "game": ["services"],
    # The programs: the game's (with the window), and the operator server.
    "app": ["game", "desktop"],
    "ops": ["payout", "settings", "store", "protocol"],
}
# The game's folders use one another freely (one library).
GAME = ["payout", "core", "ads", "online", "ui", "localization", "scenes"]
# Headers the build generates, included without a folder.
GENERATED = {"text_ids.h", "texts_generated.h"}
MAX_FILES = 40

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def allowed(folder):
    seen, todo = set(), [folder]
    while todo:
        f = todo.pop()
        if f in seen:
            continue
        seen.add(f)
        todo += LINKS.get(f, [])
        if f == "game":
            todo += GAME
    seen.discard("game")
    return seen


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    faults = []
    for top in sorted(os.listdir(src)):
        root = os.path.join(src, top)
        if not os.path.isdir(root):
            continue
        if top not in LINKS:
            faults.append(f"src/{top}/: not in the layer table of tools/check_layers.py; give it its place there")
            continue
        may = allowed(top)
        for dirpath, _, files in os.walk(root):
            own = [f for f in files if f.endswith((".cpp", ".h"))]
            if len(own) > MAX_FILES:
                faults.append(f"{os.path.relpath(dirpath, src)}/: {len(own)} .cpp/.h files, more than {MAX_FILES}")
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".def")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                for header in INCLUDE.findall(text):
                    if "/" not in header:
                        if header not in GENERATED:
                            faults.append(f"{os.path.relpath(path, src)}: includes \"{header}\" without its folder")
                        continue
                    used = header.split("/", 1)[0]
                    if used not in may:
                        faults.append(f"{os.path.relpath(path, src)}: includes \"{header}\", but {top}/ may use only "
                                      + ", ".join(sorted(may)))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) against the layer order")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
