#!/usr/bin/env python3
"""Writes a ZIP archive from a JSON list of entries, in that order:
  {"name": ..., "data": text, "mode": 0o755, "symlink": false, "method": "deflate"|"store"}
Names are taken as they are, so the tests can build archives that try to leave
their folder. usage: make_zip.py entries.json out.zip
"""
import json
import stat
import sys
import warnings
import zipfile

warnings.filterwarnings("ignore")  # duplicate names are made on purpose


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        entries = json.load(f)
    with zipfile.ZipFile(sys.argv[2], "w") as archive:
        for entry in entries:
            info = zipfile.ZipInfo(entry["name"], date_time=(2024, 1, 1, 0, 0, 0))
            info.create_system = 3  # Unix, so that the mode bits are read
            mode = entry.get("mode", 0o644)
            if entry.get("symlink"):
                mode = stat.S_IFLNK | 0o777
            elif entry["name"].endswith("/"):
                mode = stat.S_IFDIR | mode
            else:
                mode = stat.S_IFREG | mode
            info.external_attr = mode << 16
            info.compress_type = zipfile.ZIP_STORED if entry.get("method") == "store" else zipfile.ZIP_DEFLATED
            archive.writestr(info, entry.get("data", ""))


if __name__ == "__main__":
    main()
