#!/usr/bin/python3
"""What holds a process's memory: PSS and USS of one /proc/<pid>/smaps copy grouped by mapping, largest first.

    python3 bench/startup/smaps_summary.py A.smaps [B.smaps]

With two files, the difference B - A per mapping (e.g. the same process at load and after being hidden, or the
client's process against the bare window's). Anonymous mappings are grouped as [anon], libraries by file name.
"""

import os
import re
import sys

HEADER = re.compile(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$")


def groups(path):
    out = {}
    name = None
    with open(path) as f:
        for line in f:
            m = HEADER.match(line)
            if m:
                name = m.group(1).strip() or "[anon]"
                if name.startswith("/"):
                    name = os.path.basename(name)
                out.setdefault(name, {"pss": 0, "uss": 0})
                continue
            parts = line.split()
            if name and len(parts) == 3 and parts[2] == "kB":
                key = parts[0].rstrip(":")
                if key == "Pss":
                    out[name]["pss"] += int(parts[1])
                elif key in ("Private_Clean", "Private_Dirty"):
                    out[name]["uss"] += int(parts[1])
    return out


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    a = groups(sys.argv[1])
    b = groups(sys.argv[2]) if len(sys.argv) == 3 else None
    rows = []
    for name in set(a) | set(b or {}):
        x = a.get(name, {"pss": 0, "uss": 0})
        if b is None:
            rows.append((name, x["pss"], x["uss"]))
        else:
            y = b.get(name, {"pss": 0, "uss": 0})
            rows.append((name, y["pss"] - x["pss"], y["uss"] - x["uss"]))
    rows.sort(key=lambda r: -abs(r[1]))
    print(f"{'PSS kB':>9} {'USS kB':>9}  mapping")
    for name, pss, uss in rows[:40]:
        if pss or uss:
            print(f"{pss:>9} {uss:>9}  {name}")
    print(f"{sum(r[1] for r in rows):>9} {sum(r[2] for r in rows):>9}  total")


if __name__ == "__main__":
    main()
