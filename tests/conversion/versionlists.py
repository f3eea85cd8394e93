# Holds what the block database can write for every offered output version
# (the lines of vxl_blockdb_writes) against the game's own lists in the
# pinned open data package, read from its archive.
# Usage: versionlists.py <vxl_blockdb_writes> <database.nbt> <minecraft-data .tgz>
#        versionlists.py --rows <file of such lines> <minecraft-data .tgz>
#   (what the converter scripts write themselves, dumped by their test)
# (exit status 77, a skip, when the package is absent)
# Prints one line per version checked ("<edition> <version>: lists of <x>
# ..."), then one line per state, id or item form that version does not
# have:
#   MISSING <edition> <version> <kind> <value>
# and exits 1 when there is any. Where the package has no list for a
# version, the nearest older one that has serves, and where none is older,
# the oldest there is (said on the version's line).
import gzip, json, os, re, shutil, struct, subprocess, sys, tarfile, tempfile

ROOT = 'package/minecraft-data/data/'


def vkey(name):
    return tuple(int(p) for p in re.findall(r'\d+', name.split(' ')[0]))


# The lists the oracles read, by file name. The package's archive is one
# compressed stream: reading a member behind the last one read decompresses
# it again from its start (and listing its names reads all of it). These
# members are therefore kept once, each compressed on its own, in a folder
# beside the archive, with the archive's names; any other member is read
# from the archive.
KEPT = {'blocks.json', 'blockStates.json', 'entities.json', 'items.json', 'enchantments.json', 'legacy.json',
        'blocksJ2B.json', 'protocolVersions.json'}


def current_members(folder, stamp):
    """Whether `folder` holds the kept members of the archive of `stamp`:
    made from that archive, keeping every list of KEPT (a folder made when
    fewer were kept is made again)."""
    try:
        with open(os.path.join(folder, 'stamp')) as f:
            if f.read() != stamp:
                return False
        with open(os.path.join(folder, 'kept'), encoding='utf-8') as f:
            return KEPT <= set(f.read().split('\n'))
    except OSError:
        return False


def kept_members(path):
    """The folder of the archive's kept members, made on first use; None
    where it cannot be made (then the archive serves)."""
    info = os.stat(path)
    stamp = '%d %d\n' % (info.st_size, info.st_mtime_ns)
    folder = path + '.members'
    if current_members(folder, stamp):
        return folder
    try:
        part = tempfile.mkdtemp(prefix=os.path.basename(folder) + '.part-', dir=os.path.dirname(path))
    except OSError:
        return None
    try:
        names = []
        with tarfile.open(path, 'r|gz') as tar:
            for m in tar:
                names.append(m.name)
                if m.isfile() and m.name.startswith(ROOT) and os.path.basename(m.name) in KEPT:
                    out = os.path.join(part, m.name + '.gz')
                    os.makedirs(os.path.dirname(out), exist_ok=True)
                    with gzip.open(out, 'wb', compresslevel=1) as f:
                        shutil.copyfileobj(tar.extractfile(m), f)
        with open(os.path.join(part, 'names'), 'w', encoding='utf-8') as f:
            f.write('\n'.join(names))
        with open(os.path.join(part, 'kept'), 'w', encoding='utf-8') as f:
            f.write('\n'.join(sorted(KEPT)))
        with open(os.path.join(part, 'stamp'), 'w') as f:
            f.write(stamp)
        # Another run may have put its folder there first, or an older
        # archive's folder (or one that keeps fewer lists) stands there: the
        # first is used as it is, the second replaced.
        try:
            os.rename(part, folder)
        except OSError:
            if not current_members(folder, stamp):
                old = tempfile.mkdtemp(prefix=os.path.basename(folder) + '.old-', dir=os.path.dirname(path))
                os.rename(folder, os.path.join(old, 'members'))
                os.rename(part, folder)
                shutil.rmtree(old, ignore_errors=True)
        return folder
    except OSError:
        return None
    finally:
        shutil.rmtree(part, ignore_errors=True)


class Package:
    def __init__(self, path):
        self.path = path
        self.tar = None
        self.kept = kept_members(path)
        if self.kept:
            with open(os.path.join(self.kept, 'names'), encoding='utf-8') as f:
                self.order = f.read().split('\n')
        else:
            self.order = self.archive().getnames()
        self.names = set(self.order)
        self.cache = {}

    def archive(self):
        if self.tar is None:
            self.tar = tarfile.open(self.path, 'r:gz')
        return self.tar

    def getnames(self):
        """The archive's member names, in its order (as tarfile gives them)."""
        return list(self.order)

    def extractfile(self, name):
        """A member's bytes as a file, as tarfile gives them: a kept list from
        its own file, anything else from the archive."""
        if self.kept and name.startswith(ROOT) and os.path.basename(name) in KEPT:
            return gzip.open(os.path.join(self.kept, name + '.gz'), 'rb')
        return self.archive().extractfile(name)

    def folders(self, edition, file):
        out = []
        for n in self.names:
            if n.startswith(ROOT + edition + '/') and n.endswith('/' + file):
                folder = n[len(ROOT) + len(edition) + 1:-len(file) - 1]
                if '/' not in folder and re.fullmatch(r'[\d.]+', folder):
                    out.append(folder)
        return sorted(out, key=vkey)

    def nearest(self, edition, file, version):
        """The folder whose list serves `version`, and how it was chosen."""
        have = self.folders(edition, file)
        older = [f for f in have if vkey(f) <= vkey(version)]
        if older:
            f = older[-1]
            return f, ('' if vkey(f) == vkey(version)[:len(vkey(f))] and f == version else ' (nearest older)')
        return have[0], ' (none as old: the oldest there is)'

    def load(self, edition, folder, file):
        key = (edition, folder, file)
        if key not in self.cache:
            with self.extractfile(ROOT + edition + '/' + folder + '/' + file) as f:
                self.cache[key] = json.load(f)
        return self.cache[key]


TYPES = {'byte': '1', 'short': '2', 'int': '3', 'long': '4', 'string': '8'}

# Names the package's lists lack by mistake, with the reason: they are
# taken as listed.
ERRATA = {
    ('pc', '1.8', 'entities.json'): {
        'MinecartChest', 'MinecartFurnace', 'MinecartHopper', 'MinecartTNT', 'MinecartSpawner',
        'MinecartCommandBlock', 'XPOrb', 'Painting'},  # every minecart listed as MinecartRideable; two kinds left out
    ('pc', '1.9', 'entities.json'): {
        'MinecartChest', 'MinecartFurnace', 'MinecartHopper', 'MinecartTNT', 'MinecartSpawner',
        'MinecartCommandBlock', 'Painting',  # the same
        'AreaEffectCloud', 'DragonFireball', 'ShulkerBullet', 'SpectralArrow'},  # the kinds 1.9 brought, left out
    ('pc', '1.13', 'entities.json'): {'command_block_minecart', 'iron_golem'},  # 1.12's name kept; "iron_golem}"
    ('pc', '1.13.2', 'entities.json'): {'command_block_minecart', 'iron_golem'},  # the same
}
# Item values the package's lists leave out, by list.
ITEM_ERRATA = {
    ('pc', '1.9'): {'skull': {5}},  # the dragon head, there since 1.9
    ('pc', '1.12'): {'skull': {5}},
}
# Bedrock kinds every list of the package leaves out, with the version
# that brought them.
# Bedrock kinds that the oldest Bedrock list the package has (1.18.11)
# lists but older Bedrock versions did not have yet, with the version that
# brought them.
BEDROCK_LATER = {'cat': (1, 8), 'panda': (1, 8), 'pillager': (1, 9), 'wandering_trader': (1, 10),
                 'ravager': (1, 11), 'fox': (1, 13), 'bee': (1, 14), 'hoglin': (1, 16), 'piglin': (1, 16),
                 'strider': (1, 16), 'zoglin': (1, 16), 'piglin_brute': (1, 16, 20), 'goat': (1, 17),
                 'axolotl': (1, 17), 'glow_squid': (1, 17)}
BEDROCK_UNLISTED = {'villager_v2': (1, 11), 'zombie_villager_v2': (1, 11), 'trader_llama': (1, 11),
                    'camel': (1, 20), 'sniffer': (1, 20), 'armadillo': (1, 20, 80)}


def java_states(blocks):
    """name -> {property: set of values}, or None for a list of numbered blocks."""
    out = {}
    for b in blocks:
        props = {}
        for s in b.get('states') or []:
            if 'values' in s:
                props[s['name']] = set(str(v) for v in s['values'])
            elif s['type'] == 'bool':
                props[s['name']] = {'true', 'false'}
            else:
                props[s['name']] = set(str(v) for v in range(s['num_values']))
        out[b['name']] = props
    return out


def split_value(v):
    m = re.fullmatch(r'(?:minecraft:)?([^\[]*)\[(.*)\]', v)
    if not m:
        return v, None
    if m.group(2) and re.fullmatch(r'-?\d+', m.group(2)):
        return m.group(1), None  # numbered data: the name or id alone is checked
    states = [p.split('=', 1) for p in m.group(2).split(',') if p]
    return m.group(1), states


def numbered_pairs(pkg):
    """The id:data pairs of the package's numbered-to-named block table (what
    Java 1.12.2 reads), as {id: set of data values}."""
    out = {}
    for key in pkg.load('pc', 'common', 'legacy.json')['blocks']:
        i, d = key.split(':')
        out.setdefault(i, set()).add(d)
    return out


# Bedrock before 1.16.100: no list of its own is public. The oldest list
# after the renaming of 1.16.100, in the names before it (the open rename
# table), less what the version lacks by the hand table of the block
# database (block items by the game's own id:meta tables of 1.9 and 1.12).
BLOCKDATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'third_party', 'blockdata')
SINCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'blockdb', 'tables',
                     'bedrock_item_since.json')


def _varint(d, o):
    r = s = 0
    while True:
        b = d[o]
        o += 1
        r |= (b & 0x7f) << s
        s += 7
        if not b & 0x80:
            return r, o


def _skip_le_nbt(d, t, o):
    fixed = {1: 1, 2: 2, 3: 4, 4: 8, 5: 4, 6: 8}
    if t in fixed:
        return o + fixed[t]
    if t in (7, 11, 12):
        n = struct.unpack('<i', d[o:o + 4])[0]
        return o + 4 + n * {7: 1, 11: 4, 12: 8}[t]
    if t == 8:
        return o + 2 + struct.unpack('<H', d[o:o + 2])[0]
    if t == 9:
        et, n = d[o], struct.unpack('<i', d[o + 1:o + 5])[0]
        o += 5
        for _ in range(n):
            o = _skip_le_nbt(d, et, o)
        return o
    while True:  # compound
        tt = d[o]
        o += 1
        if tt == 0:
            return o
        o += 2 + struct.unpack('<H', d[o:o + 2])[0]
        o = _skip_le_nbt(d, tt, o)


def bedrock_table_blocks(minor):
    """The block names of Bedrock's own id:meta table of 1.<minor>.0."""
    d = open(os.path.join(BLOCKDATA, 'bedrock-upgrade-schema', 'id_meta_to_nbt', '1.%d.0.bin' % minor), 'rb').read()
    n, o = _varint(d, 0)
    out = set()
    for _ in range(n):
        ln, o = _varint(d, o)
        out.add(d[o:o + ln].decode().split(':')[-1])
        o += ln
        pairs, o = _varint(d, o)
        for _ in range(pairs):
            _, o = _varint(d, o)
            t = d[o]
            o += 3 + struct.unpack('<H', d[o + 1:o + 3])[0]
            o = _skip_le_nbt(d, t, o)
    return out


# Older names of the rename table that the games before 1.16.100 read but
# never wrote: a world saved by Bedrock 1.12.0.28 stores these items under
# their later names (name_tag, prismarine_shard, concrete_powder of every
# colour).
NEVER_WRITTEN = {'nametag', 'prismarineshard', 'concretepowder'}


def bedrock_before_renaming(pkg, version):
    """{name: set of data values, or None} of a Bedrock version before 1.16.100."""
    first = pkg.folders('bedrock', 'items.json')
    first = [f for f in first if vkey(f) >= (1, 16, 100)][0]
    renames = json.load(open(os.path.join(BLOCKDATA, 'bedrock-data', 'r16_to_current_item_map.json')))
    legacy = {k.split(':')[-1]: v for k, v in json.load(open(os.path.join(
        BLOCKDATA, 'bedrock-upgrade-schema', 'block_legacy_id_map.json'))).items()}
    since = json.load(open(SINCE))
    spec = next(v for k, v in since['versions'].items() if vkey(k) == vkey(version))
    blocks = set(legacy.get(b, -1) for b in bedrock_table_blocks(int(spec['blockTable'].split('.')[1])))
    later = set(n for v, names in since['items'].items() if vkey(v) > vkey(version) for n in names)
    older = {}
    for old, new in renames['simple'].items():
        # "glazedterracotta.red": a block's name
        if '.' not in old and old.split(':')[-1] not in NEVER_WRITTEN:
            older.setdefault(new.split(':')[-1], []).append((old.split(':')[-1], None))
    for old, values in renames['complex'].items():
        for meta, new in values.items():
            old = old.split(':')[-1]
            older.setdefault(new.split(':')[-1], []).append((old, None if old == 'spawn_egg' else int(meta)))
    values, plain = {}, set()
    for i in pkg.load('bedrock', first, 'items.json'):
        n = i['name']
        if i['id'] < 256:
            number = legacy.get(n, i['id'] if i['id'] >= 0 else 255 - i['id'])
            if number > spec.get('blocksUpTo', number) or (
                    number not in blocks and number > spec.get('blocksAlsoUpTo', -1)):
                continue
        elif n in later:
            continue
        o = older.get(n, [])
        if len(o) == 1 and o[0][1] is not None:
            values.setdefault(o[0][0], set()).add(o[0][1])
        elif o and all(x[0] == 'spawn_egg' for x in o):
            plain.add('spawn_egg')
        else:
            plain.add(o[0][0] if len(o) == 1 else n)
    forms = {n: None for n in plain}
    for n, v in values.items():
        forms[n] = v | ({0} if n in plain else set())
    return forms, first + ' before the renaming', ' (no list of its own is public)'


def item_forms(pkg, mc, version):
    """The item list serving `version`: ({name: set of data values, or None
    where the list gives none}, folder, how it was chosen). Where the list
    names no values, a block item's are its block's (Java 1.12.2's wool 14)."""
    if mc == 'bedrock' and vkey(version) < (1, 16, 100):
        return bedrock_before_renaming(pkg, version)
    folder, why = pkg.nearest(mc, 'items.json', version)
    forms = {}
    for i in pkg.load(mc, folder, 'items.json'):
        v = i.get('variations')
        forms[i['name']] = set(x['metadata'] for x in v) if v else None
    if mc == 'pc' and vkey(version) < (1, 13):
        pairs = numbered_pairs(pkg)
        for b in pkg.load(mc, pkg.nearest(mc, 'blocks.json', version)[0], 'blocks.json'):
            if b['name'] in forms and forms[b['name']] is None:
                forms[b['name']] = set(int(d) for d in pairs.get(str(b['id']), ())) or None
    for name, values in ITEM_ERRATA.get((mc, folder), {}).items():
        if forms.get(name) is not None:
            forms[name] |= values
    return forms, folder, why


def item_maybe(pkg, mc, version, folder):
    """Item names only the list after `folder` has, where that list is of
    a later minor version than `version`: such a name may have come before
    the version or after it."""
    newer = [f for f in pkg.folders(mc, 'items.json') if vkey(f) > vkey(version)]
    if not newer or vkey(folder)[:2] >= vkey(version)[:2]:
        return set(), None
    return set(i['name'] for i in pkg.load(mc, newer[0], 'items.json')), newer[0]


def item_missing(forms, value, numbered):
    """Whether an item row "<name>[<data>]" is not in `forms`. Numbered Java
    items that wear keep their durability in the data value: only the data
    of items with values of their own is checked there."""
    m = re.fullmatch(r'(?:minecraft:)?([^\[]*)(?:\[(-?\d*)\])?', value)
    name, data = m.group(1), m.group(2)
    if name not in forms:
        return True
    values = forms[name]
    if not data or values is None:
        return False
    return int(data) not in values and not (numbered and int(data) == 0)


def main():
    tool, db, tgz = sys.argv[1], sys.argv[2], sys.argv[3]
    if not os.path.isfile(tgz):
        print('the open data package %s is absent: run scripts/setup.sh' % tgz)
        return 77
    pkg = Package(tgz)
    if tool == '--rows':
        writes = open(db, encoding='utf-8').read()
    else:
        writes = subprocess.run([tool, '--db', db], check=True, stdout=subprocess.PIPE).stdout.decode('utf-8')
    by_version = {}
    for line in writes.splitlines():
        f = line.rstrip('\n').split('\t')
        if len(f) != 5:
            continue
        by_version.setdefault((int(f[0]), f[2]), []).append((f[3], f[4]))
    missing = 0
    checked = 0
    for (edition, name), rows in sorted(by_version.items(), key=lambda kv: (kv[0][0], vkey(kv[0][1]))):
        version = name.split(' ')[0]
        notes = []
        if edition == 0:
            mc = 'pc'
        elif edition == 1:
            mc = 'bedrock'
        else:
            # The consoles write the blocks, data values and ids of Java 1.12.
            mc = 'pc'
            version = '1.12'
            notes.append('as Java 1.12')
        numbered = False
        if mc == 'pc':
            bf, why = pkg.nearest(mc, 'blocks.json', version)
            blocks = pkg.load(mc, bf, 'blocks.json')
            numbered = vkey(version) < (1, 13)
            if numbered:
                ids = set(str(b['id']) for b in blocks)
                pairs = numbered_pairs(pkg)
            else:
                states = java_states(blocks)
            notes.append('blocks of %s%s' % (bf, why) + (', data values of 1.12.2' if numbered else ''))
        else:
            bf, why = pkg.nearest(mc, 'blockStates.json', version)
            # A version older than every list: its states cannot be judged
            # by a newer one, only that its blocks still exist.
            names_only = vkey(bf) > vkey(version)
            if names_only:
                why = ' (names only: the package has no states that old, and a name it lists may be newer' \
                      ' than the version)'

            bedrock = {}
            for s in pkg.load(mc, bf, 'blockStates.json'):
                bedrock.setdefault(s['name'], set()).add(
                    frozenset('%s_%s=%s' % (TYPES.get(t['type'], '?'), k,
                                            t['value'] if t['type'] == 'string' else int(t['value']))
                              for k, t in s['states'].items()))
            notes.append('block states of %s%s' % (bf, why))
        ef, ewhy = pkg.nearest(mc, 'entities.json', version)
        entities = set(e['name'] for e in pkg.load(mc, ef, 'entities.json'))
        entities |= ERRATA.get((mc, ef, 'entities.json'), set())
        if mc == 'bedrock':
            entities |= set(k for k, since in BEDROCK_UNLISTED.items() if vkey(version) >= since)
        # Between two lists, a kind only the newer one has may have come
        # before the version or after it: named, not counted.
        newer = [f for f in pkg.folders(mc, 'entities.json') if vkey(f) > vkey(version)]
        maybe = set(e['name'] for e in pkg.load(mc, newer[0], 'entities.json')) if newer and vkey(ef) <= vkey(version) else set()
        notes.append('entities of %s%s' % (ef, ewhy))
        items, itf, itwhy = item_forms(pkg, mc, version)
        notes.append('items of %s%s' % (itf, itwhy))
        maybeItems, nextItems = item_maybe(pkg, mc, version, itf)
        print('%d %s: %s' % (edition, name, ', '.join(notes)))
        for kind, value in rows:
            checked += 1
            bad = False
            if kind == 'block':
                block, st = split_value(value)
                if mc == 'pc' and numbered:
                    data = re.fullmatch(r'\d+\[(\d+)\]', value)
                    bad = block not in ids or (data is not None and data.group(1) not in pairs.get(block, set()))
                elif mc == 'pc':
                    props = states.get(block)
                    bad = props is None or any(k not in props or v not in props[k] for k, v in st or [])
                else:
                    forms = bedrock.get(block)
                    if forms is None:
                        bad = True
                    elif st is not None and not names_only:
                        bad = frozenset('%s=%s' % (k, v) for k, v in st) not in forms
            elif kind == 'entity':
                bad = value.split(':')[-1] not in entities
                if bad and value.split(':')[-1] in maybe:
                    print('UNSURE %d %s %s %s (only the next list, %s, has it)' % (edition, name, kind, value, newer[0]))
                    bad = False
            elif kind == 'item':
                bad = item_missing(items, value, mc == 'pc' and vkey(version) < (1, 13))
                if bad and re.sub(r'\[.*', '', value) in maybeItems:
                    print('UNSURE %d %s %s %s (only the next list, %s, has it)' % (edition, name, kind, value,
                                                                                  nextItems))
                    bad = False
            else:
                continue  # the package lists no block entities
            if bad:
                missing += 1
                print('MISSING %d %s %s %s' % (edition, name, kind, value))
    print('%d checked, %d missing' % (checked, missing))
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main())
