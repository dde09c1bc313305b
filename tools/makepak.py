#!/usr/bin/env python3
"""Builds a PAK archive (classic format) from a folder.

usage: makepak.py OUTPUT.pak FOLDER

Every file under FOLDER goes in, named by its path relative to FOLDER with forward slashes,
in sorted order. Layout: "PACK", the directory's offset and length (int32, little-endian),
the files' bytes one after another, then the directory: 64-byte entries of a 56-byte name
(zero-padded, at most 55 characters) and the file's offset and length (int32, little-endian).
The sandbox's own writer (sandbox/engine/fs/pak.cpp) lays archives out the same way.
"""
import os
import struct
import sys


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    output, folder = argv[1], argv[2]
    names = []
    for root, _dirs, files in os.walk(folder):
        for f in files:
            path = os.path.join(root, f)
            names.append(os.path.relpath(path, folder).replace(os.sep, "/"))
    names.sort()
    data = b""
    directory = b""
    for name in names:
        encoded = name.encode("utf-8")
        if len(encoded) > 55:
            sys.stderr.write("makepak: name longer than 55 bytes: %s\n" % name)
            return 1
        with open(os.path.join(folder, name), "rb") as f:
            contents = f.read()
        directory += struct.pack("<56sii", encoded, 12 + len(data), len(contents))
        data += contents
    header = b"PACK" + struct.pack("<ii", 12 + len(data), len(directory))
    with open(output, "wb") as f:
        f.write(header + data + directory)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
