"""Prints what the tag library of several music players reads from an audio file.

Output, one item a line: length=<seconds>, then title=, artist=, album= (empty when absent).
"""
import sys

import mutagen

KEYS = {
    "title": ("title", "Title"),
    "artist": ("artist", "Author"),
    "album": ("album", "WM/AlbumTitle"),
}


def first_value(tags, names):
    if tags is None:
        return ""
    for name in names:
        if name in tags:
            value = tags[name]
            if isinstance(value, list):
                value = value[0] if value else ""
            return str(value)
    return ""


def main():
    audio = mutagen.File(sys.argv[1], easy=True)
    if audio is None:
        sys.exit(1)
    lines = ["length=%.6f" % audio.info.length]
    for key, names in KEYS.items():
        lines.append("%s=%s" % (key, first_value(audio.tags, names)))
    sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8"))


main()
