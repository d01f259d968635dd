#!/usr/bin/env python3
"""Derives QelShowcase's assets folder from QelEngine's.

usage: showcase_assets.py OUT_DIR ENGINE_ASSETS SHOWCASE_ASSETS REL_PATH...
Each REL_PATH is written under OUT_DIR: the showcase's own file when
SHOWCASE_ASSETS holds one, else QelEngine's, with the showcase having no
sound: the hazard and jump pad scripts lose their sound lines and the
scripting guide its sections on sound and music and on PBR materials."""
import os
import re
import sys

# The starter scripts whose showcase copies play no sound.
SOUNDLESS_SCRIPTS = ("starter/Scripts/Hazard.lua", "starter/Scripts/JumpPad.lua")
# A script line that plays or controls sound.
SOUND_CALL = re.compile(r"\bQel\.(PlaySound|PlaySoundAt|PlayMusic|StopMusic|SetMusicVolume)\s*\(")
HEADING = re.compile(r"^(#{1,6})\s+(.*)$")
# The guide's top-level sections the showcase leaves out: sound and music,
# PBR materials.
DROPPED_LEVEL = 2
DROPPED_SECTION = re.compile(r"sound|music|material", re.IGNORECASE)


def strip_sound_lines(text):
    return "".join(line for line in text.splitlines(keepends=True) if not SOUND_CALL.search(line))


def strip_guide_sections(text):
    out = []
    dropping_level = 0  # heading level of the section being left out, 0 for none
    in_fence = False
    for line in text.splitlines(keepends=True):
        if line.lstrip().startswith("```"):
            in_fence = not in_fence
        heading = None if in_fence else HEADING.match(line.rstrip("\r\n"))
        if heading:
            level = len(heading.group(1))
            if dropping_level and level <= dropping_level:
                dropping_level = 0
            if not dropping_level and level == DROPPED_LEVEL and DROPPED_SECTION.search(heading.group(2)):
                dropping_level = level
        if not dropping_level:
            out.append(line)
    return "".join(out)


def derive(rel, text):
    if rel in SOUNDLESS_SCRIPTS:
        return strip_sound_lines(text)
    if rel == "docs/SCRIPTING.md":
        return strip_guide_sections(text)
    return text


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8", newline="") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def main():
    out, engine, showcase, *rels = sys.argv[1:]
    for rel in rels:
        own = os.path.join(showcase, rel)
        source = own if os.path.exists(own) else os.path.join(engine, rel)
        with open(source, encoding="utf-8", newline="") as f:
            text = f.read()
        write_if_changed(os.path.join(out, rel), text if source == own else derive(rel, text))


if __name__ == "__main__":
    main()
