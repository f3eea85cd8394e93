#!/usr/bin/env python3
"""Independent reader of item kinds as the numbered versions read them: an
item's name and data value, held against the open data package's own lists
of that version, named by the kind it is.

Usage:
  itemkindoracle.py <rows file> <minecraft-data folder>

Each row of the rows file is "<target> <name> <data>", the item as a
conversion wrote it (name without namespace):
  java1.8    Java 1.8.8: the package's 1.8 item list
  java1.12   Java 1.12.2: its 1.12 item list
  console    a console save (the items of Java 1.12): the 1.12 item list
  bedrock1.12  Bedrock 1.12: its oldest Bedrock item list (1.0) for the
             names it has, else the names Bedrock 1.12 shares with Java 1.12
             (concrete powder came to both after that list), by the Java
             list's number; Bedrock before its items were named shares
             Java's numbers and data values for these kinds, but for its
             fences: one item whose data value is the wood (BEDROCK_OWN)
For each row one line is printed: "<target> <name> <data> <kind>", where the
kind is the item's name from Java 1.13 on, by the package's table of
numbered items (pc/common/legacy.json), "absent" when the version's list
lacks the name, and "unnumbered" when the table has no kind of that number
and data value.
The folder is the package's unpacked copy that set-up keeps (its "data"
folder holds the lists). Exit status 77 (a skip) when it is absent.
"""
import json
import os
import sys

# Bedrock's numbered items that differ from Java's: the game's own values.
BEDROCK_OWN = {'fence': ['oak_fence', 'spruce_fence', 'birch_fence', 'jungle_fence', 'acacia_fence',
                         'dark_oak_fence']}

LISTS = {'java1.8': [('pc', '1.8')], 'java1.12': [('pc', '1.12')], 'console': [('pc', '1.12')],
         'bedrock1.12': [('bedrock', '1.0'), ('pc', '1.12')]}


def main():
    rows_file, package = sys.argv[1], sys.argv[2]
    data = os.path.join(package, 'data')
    if not os.path.isdir(data):
        print('the package %s is absent' % package)
        sys.exit(77)

    def load(edition, folder, file):
        with open(os.path.join(data, edition, folder, file), encoding='utf-8') as f:
            return json.load(f)

    numbers = {}
    for target, lists in LISTS.items():
        ids = {}
        for edition, folder in reversed(lists):
            for item in load(edition, folder, 'items.json'):
                ids[item['name']] = item['id']
        numbers[target] = ids
    legacy = load('pc', 'common', 'legacy.json')['items']
    for line in open(rows_file, encoding='utf-8').read().split('\n'):
        if not line.strip():
            continue
        target, name, data = line.split()
        number = numbers[target].get(name)
        own = BEDROCK_OWN.get(name) if target == 'bedrock1.12' else None
        if number is not None and own is not None:
            kind = own[int(data)] if 0 <= int(data) < len(own) else 'unnumbered'
        elif number is None:
            kind = 'absent'
        else:
            kind = legacy.get('%d:%s' % (number, data))
            kind = kind.split(':', 1)[1] if kind else 'unnumbered'
        print(target, name, data, kind)


if __name__ == '__main__':
    main()
