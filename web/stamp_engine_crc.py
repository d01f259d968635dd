#!/usr/bin/env python3
# Writes the CRC-32 of the engine's script into a linked web player page, in
# place of QEL_ENGINE_CRC32 in the page's last script (web/shell.html), which
# checks the text the browser received against it. The engine's script is
# the element right before that last script.
import sys
import zlib

TOKEN = b"QEL_ENGINE_CRC32"


def main(path):
    with open(path, "rb") as f:
        page = f.read()
    if page.count(TOKEN) != 1:
        sys.exit(f"{path}: needs exactly one {TOKEN.decode()}")
    last_script = page.rindex(b"<script", 0, page.index(TOKEN))
    engine_end = page.rindex(b"</script>", 0, last_script)
    engine_start = page.index(b">", page.rindex(b"<script", 0, engine_end)) + 1
    crc = zlib.crc32(page[engine_start:engine_end])
    with open(path, "wb") as f:
        f.write(page.replace(TOKEN, b"0x%08x" % crc))


if __name__ == "__main__":
    main(sys.argv[1])
