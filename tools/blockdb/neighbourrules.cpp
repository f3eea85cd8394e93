#include "neighbourrules.h"
#include "generatorutil.h"

#include "nbt/tagcompound.h"
#include "nbt/tagstring.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>

#include <algorithm>
#include <functional>

namespace {

using blockdb::put;
using blockdb::child;

// Versions from which the rule values hold. Java: DataVersions (the
// flattening, 1.14 with its new instruments, 1.16 with low/tall walls);
// Bedrock: version keys (named states from 1.14.60, 1.16 with wall
// connections and stem facing).
constexpr int javaFlat = 1451;
constexpr int java114 = 1952;
constexpr int java116 = 2566;
// Bedrock before 1.13 names blocks with data values (each door half
// carries its own, as the numbered outputs give it): no rule until the
// named states of the offered 1.14.60, but for the upper half of a double
// plant, which Java numbers alike for every kind.
constexpr int bedrockNumbered = 0;
constexpr int bedrockNamed = 14060004;
constexpr int bedrock116 = 16000000;

constexpr int maxTagsPerBlock = 6;
constexpr int maxPlainTags = 125;
constexpr int maxModifiers = 128;

// ------------------------------------------------------------ directions

struct Direction
{
    const char* name;   // Java "facing" value
    char letter;        // position letter
    int bedrockDoor;    // Bedrock door "direction"
    int bedrockFacing;  // Bedrock "facing_direction"
    char axis;          // 'x' or 'z'
};

const Direction directions[4] = {
    {"north", 'N', 3, 2, 'z'},
    {"east", 'E', 0, 5, 'x'},
    {"south", 'S', 1, 3, 'z'},
    {"west", 'W', 2, 4, 'x'},
};

const Direction& clockwise(int d) { return directions[(d + 1) % 4]; }
const Direction& counterClockwise(int d) { return directions[(d + 3) % 4]; }
const Direction& opposite(int d) { return directions[(d + 2) % 4]; }

QByteArray sturdyToward(const Direction& side)
{
    for (int d = 0; d < 4; ++d) {
        if (&directions[d] == &side)
            return QByteArray("sturdy,side_") + opposite(d).name;
    }
    return "sturdy";
}

int directionIndex(const QByteArray& name)
{
    for (int i = 0; i < 4; ++i) {
        if (name == directions[i].name)
            return i;
    }
    return -1;
}

QByteArray letter(const Direction& d)
{
    return QByteArray(1, d.letter);
}

// A fence gate joins a fence or wall on its sides: a gate facing along z
// (north or south) spans x and joins on the east and west.
QByteArray gateJoining(const Direction& side)
{
    return side.axis == 'x' ? "gate_z" : "gate_x";
}

// What a neighbour on `side` carries when the face it turns towards this
// block is full: a full cube, or a partial block whose full side it is (a
// stair's back, ...).
QByteArray sturdyToward(const Direction& side);

// ------------------------------------------------------------ conditions
//
// Conditions are built as a disjunction of groups (each group a
// conjunction), the form the database stores: a rule holds when any of its
// groups holds.

struct Condition
{
    QByteArray position; // letters E/W/S/N/U/D
    bool negated;
    QByteArray tags;     // comma-separated tag names; any of them
    bool operator==(const Condition& o) const
    {
        return position == o.position && negated == o.negated && tags == o.tags;
    }
};
using Group = QVector<Condition>;
using Expr = QVector<Group>; // empty: never holds

Expr carries(const QByteArray& position, const QByteArray& tags)
{
    return {{{position, false, tags}}};
}

Expr lacks(const QByteArray& position, const QByteArray& tags)
{
    return {{{position, true, tags}}};
}

Expr allOf(const Expr& a, const Expr& b)
{
    Expr out;
    for (const Group& g : a) {
        for (const Group& h : b) {
            Group joined = g;
            bool contradiction = false;
            for (const Condition& c : h) {
                if (joined.contains(c))
                    continue;
                for (const Condition& k : joined) {
                    contradiction = contradiction
                        || (k.position == c.position && k.tags == c.tags && k.negated != c.negated);
                }
                joined.append(c);
            }
            if (!contradiction && !out.contains(joined))
                out.append(joined);
        }
    }
    return out;
}

Expr anyOf(const Expr& a, const Expr& b)
{
    Expr out = a;
    for (const Group& g : b) {
        if (!out.contains(g))
            out.append(g);
    }
    return out;
}

QByteArray boolText(bool b)
{
    return b ? "true" : "false";
}

QHash<QByteArray, QByteArray> parseStates(const QByteArray& meta)
{
    QHash<QByteArray, QByteArray> out;
    for (const QByteArray& part : meta.split(',')) {
        const int eq = part.indexOf('=');
        if (eq > 0)
            out.insert(part.left(eq).trimmed(), part.mid(eq + 1).trimmed());
    }
    return out;
}

} // namespace

// ------------------------------------------------------------ loading

bool NeighbourRules::load(const QString& tablesDir, QString* error)
{
    const QString path = tablesDir + QStringLiteral("/neighbour_rules.json");
    QJsonDocument doc;
    if (!blockdb::readJson(path, &doc, error))
        return false;
    if (!doc.isObject()) {
        *error = QStringLiteral("%1: not an object").arg(path);
        return false;
    }
    m_table = doc.object();
    for (const char* key : {"connectionExceptions", "netherFences", "panes", "snow", "snowy", "chests", "signals",
                            "instruments", "logs", "wallPostOverride", "unexpressed"}) {
        if (!m_table.value(QLatin1String(key)).isArray()) {
            *error = QStringLiteral("%1: \"%2\" must be a list").arg(path, QLatin1String(key));
            return false;
        }
    }
    for (const char* key : {"doublePlants", "fruits", "fruitBlocks"}) {
        if (!m_table.value(QLatin1String(key)).isObject()) {
            *error = QStringLiteral("%1: \"%2\" must be an object").arg(path, QLatin1String(key));
            return false;
        }
    }
    m_unexpressed.clear();
    for (const QJsonValue& row : m_table.value(QLatin1String("unexpressed")).toArray()) {
        const QJsonObject o = row.toObject();
        const QByteArray block = o.value(QLatin1String("block")).toString().toUtf8();
        const QByteArray reason = o.value(QLatin1String("reason")).toString().toUtf8();
        if (block.isEmpty() || reason.isEmpty()) {
            *error = QStringLiteral("%1: every unexpressed rule needs a block and a reason").arg(path);
            return false;
        }
        m_unexpressed.append({o.value(QLatin1String("family")).toString().toUtf8() + ':' + block, reason});
    }
    buildRules();
    return checkLimits(error);
}

bool NeighbourRules::matches(const QJsonArray& patterns, const QByteArray& name) const
{
    for (const QJsonValue& v : patterns) {
        const QByteArray p = v.toString().toUtf8();
        if (p.size() > 1 && p.startsWith('*') && p.endsWith('*')) {
            if (name.contains(p.mid(1, p.size() - 2)))
                return true;
        } else if (p.startsWith('*')) {
            if (name.endsWith(p.mid(1)))
                return true;
        } else if (p.endsWith('*')) {
            if (name.startsWith(p.left(p.size() - 1)))
                return true;
        } else if (name == p) {
            return true;
        }
    }
    return false;
}

QByteArray NeighbourRules::instrumentTag(const QByteArray& javaName) const
{
    for (const QJsonValue& v : m_table.value(QLatin1String("instruments")).toArray()) {
        const QJsonObject o = v.toObject();
        if (matches(o.value(QLatin1String("blocks")).toArray(), javaName))
            return o.value(QLatin1String("tag")).toString().toUtf8();
    }
    return QByteArray();
}

// ------------------------------------------------------------ the rules

void NeighbourRules::buildRules()
{
    m_java.clear();
    m_bedrock.clear();
    m_dependent.clear();
    auto javaModifier = [this](const QByteArray& name) -> Modifier& {
        m_java.append(Modifier{name, {}});
        return m_java.last();
    };
    auto bedrockModifier = [this](const QByteArray& name) -> Modifier& {
        m_bedrock.append(Modifier{name, {}});
        return m_bedrock.last();
    };
    auto addRule = [](QVector<Rule>* rules, const QByteArray& value, const Expr& when) {
        Rule rule;
        rule.value = value;
        for (const Group& g : when) {
            QByteArray positions, tags;
            for (int i = 0; i < g.size(); ++i) {
                if (i > 0) {
                    positions += '>';
                    tags += '>';
                }
                positions += (g.at(i).negated ? "!" : "") + g.at(i).position;
                tags += g.at(i).tags;
            }
            rule.groups.append({positions, tags});
        }
        rules->append(rule);
    };

    // Stairs: the shape the game gives a stair from the stairs behind and
    // in front of it (same half only). Behind (the facing side) a stair
    // turned a quarter makes an outer corner, in front an inner one, unless
    // the stair on the corner's open side continues this one's line.
    for (int d = 0; d < 4; ++d) {
        for (const char* half : {"bottom", "top"}) {
            const QByteArray same = QByteArray("stairs_") + directions[d].name + '_' + half;
            const QByteArray left = QByteArray("stairs_") + counterClockwise(d).name + '_' + half;
            const QByteArray right = QByteArray("stairs_") + clockwise(d).name + '_' + half;
            const QByteArray behind = letter(directions[d]);
            const QByteArray front = letter(opposite(d));
            Form form;
            form.metaDefault = "shape=straight";
            addRule(&form.meta, "shape=outer_left",
                    allOf(carries(behind, left), lacks(letter(clockwise(d)), same)));
            addRule(&form.meta, "shape=outer_right",
                    allOf(carries(behind, right), lacks(letter(counterClockwise(d)), same)));
            addRule(&form.meta, "shape=inner_left",
                    allOf(carries(front, left), lacks(letter(counterClockwise(d)), same)));
            addRule(&form.meta, "shape=inner_right",
                    allOf(carries(front, right), lacks(letter(clockwise(d)), same)));
            javaModifier(QByteArray("stairs_shape_") + directions[d].name + '_' + half).forms.append({javaFlat, form});
        }
    }

    // Fences, panes and walls: one rule per combination of the four sides.
    // With `innerJoins` a side is also joined where it holds (a full face
    // that the block beside has only through its own neighbours): the rules
    // then name only the joined sides, most first, so that the first rule
    // whose sides all hold is the whole combination, and the one of no
    // joined side comes last.
    using SideExpr = std::function<Expr(const Direction&)>;
    auto sidesRules = [&](QVector<Rule>* rules, const std::function<QByteArray(const Direction&)>& joins,
                          const std::function<QByteArray(const bool*)>& value, const Expr& extra = Expr{Group()},
                          const SideExpr& innerJoins = SideExpr()) {
        QVector<int> masks;
        for (int mask = 0; mask < 16; ++mask)
            masks.append(mask);
        if (innerJoins)
            std::stable_sort(masks.begin(), masks.end(),
                             [](int a, int b) { return qPopulationCount(quint32(a)) > qPopulationCount(quint32(b)); });
        for (int mask : qAsConst(masks)) {
            bool joined[4];
            Expr when = extra;
            for (int d = 0; d < 4; ++d) {
                joined[d] = (mask >> d) & 1;
                Expr side = joined[d] ? carries(letter(directions[d]), joins(directions[d]))
                                      : lacks(letter(directions[d]), joins(directions[d]));
                if (joined[d] && innerJoins)
                    side = anyOf(side, innerJoins(directions[d]));
                when = allOf(when, side);
            }
            addRule(rules, value(joined), when);
        }
    };
    // A stair beside the block on `side` turns a full face towards it where
    // the game makes it an inner corner with that face full: the stair
    // faces across the side, and the stair at its front (a diagonal
    // neighbour of the block) is of its half and faces towards the block.
    // The stair at its back (the other diagonal) must not make it an outer
    // corner first: none of its half facing along the side stands there.
    // (The game also lets that back stair pass when the block two steps
    // out on `side` is a stair like this one, which lies beyond the
    // neighbourhood: such a stair is taken as an outer corner.)
    const SideExpr innerCornerFace = [&](const Direction& side) {
        const int s = int(&side - directions);
        Expr out;
        for (int f = 0; f < 4; ++f) {
            if (directions[f].axis == side.axis)
                continue;
            for (const char* half : {"bottom", "top"}) {
                const QByteArray h = QByteArray("_") + half;
                out = anyOf(out, allOf(allOf(carries(letter(side), QByteArray("stairs_") + directions[f].name + h),
                                             carries(letter(side) + letter(opposite(f)),
                                                     QByteArray("stairs_") + opposite(s).name + h)),
                                       lacks(letter(side) + letter(directions[f]),
                                             QByteArray("stairs_") + side.name + h + ",stairs_" + opposite(s).name + h)));
            }
        }
        return out;
    };
    auto sidesValue = [](const bool* joined, const char* on, const char* off) {
        QByteArray out;
        for (int d : {1, 0, 2, 3}) { // east, north, south, west: the state list's order
            if (!out.isEmpty())
                out += ',';
            out += QByteArray(directions[d].name) + '=' + (joined[d] ? on : off);
        }
        return out;
    };
    for (const char* kind : {"fence_wood", "fence_nether"}) {
        Form form;
        sidesRules(&form.meta,
                   [&](const Direction& side) { return QByteArray(kind) + ',' + sturdyToward(side) + ',' + gateJoining(side); },
                   [&](const bool* j) { return sidesValue(j, "true", "false"); }, Expr{Group()}, innerCornerFace);
        javaModifier(QByteArray(kind) + "_connect").forms.append({javaFlat, form});
    }
    {
        Form form;
        sidesRules(&form.meta, [](const Direction& side) { return "pane,wall," + sturdyToward(side); },
                   [&](const bool* j) { return sidesValue(j, "true", "false"); }, Expr{Group()}, innerCornerFace);
        javaModifier("pane_connect").forms.append({javaFlat, form});
    }

    // Walls join walls, panes and bars, fence gates across them and full
    // faces. Before 1.16 the sides are true or false and the wall has a post
    // unless it runs straight through with nothing on top.
    //
    // From 1.16 (Java) and 1.16 (Bedrock, "short" for "low") a joined side
    // is tall where the block above covers it: a full or bottom-full block
    // above covers every side, a wall above the sides it joins itself. The
    // post stands on corners, ends, T-junctions and lone walls; a straight
    // run or a crossing has none when both sides of one axis are tall, else
    // a post when something stands on its middle (a wall, fence, pane,
    // lantern, torch, sign, ...) or the wall above has a post of its own
    // (the wall above not being a straight run or crossing itself: what
    // stands on that one lies beyond the neighbourhood).
    auto wallJoins = [](const Direction& side) {
        return "wall,pane," + gateJoining(side) + ',' + sturdyToward(side);
    };
    // Sides as a mask over `directions` (north 1, east 2, south 4, west 8).
    auto sidesOf = [&](int mask, const QByteArray& above) {
        Expr when = {Group()};
        for (int d = 0; d < 4; ++d) {
            const QByteArray at = above + letter(directions[d]);
            when = allOf(when, ((mask >> d) & 1) ? carries(at, wallJoins(directions[d]))
                                                 : lacks(at, wallJoins(directions[d])));
        }
        return when;
    };
    // A straight run or a crossing: both sides of each axis alike, some joined.
    auto throughRun = [](int mask) { return mask != 0 && ((mask & 5) == 0 || (mask & 5) == 5) && ((mask & 10) == 0 || (mask & 10) == 10); };
    const QByteArray coversAll = "sturdy,floor";
    const QByteArray standsOnMiddle = "post_cover,fence_wood,fence_nether,pane";
    auto wallValue = [](int mask, int tall, bool post, bool bedrock) {
        QByteArray out;
        for (int d : {1, 0, 2, 3}) { // east, north, south, west: the state list's order
            const bool joined = (mask >> d) & 1, high = (tall >> d) & 1;
            if (bedrock) {
                out += QByteArray("8_wall_connection_type_") + directions[d].name + '='
                    + (!joined ? "none" : (high ? "tall" : "short")) + ',';
                continue;
            }
            out += QByteArray(directions[d].name) + '=' + (!joined ? "none" : (high ? "tall" : "low")) + ',';
            if (d == 2)
                out += QByteArray("up=") + boolText(post) + ',';
        }
        if (bedrock)
            return out + "1_wall_post_bit=" + (post ? "1" : "0");
        out.chop(1);
        return out;
    };
    auto lowTallForm = [&](bool bedrock) {
        // Rules by value, in the order first met (each value once).
        QVector<QPair<QByteArray, Expr>> byValue;
        auto give = [&](const QByteArray& value, const Expr& when) {
            for (auto& v : byValue) {
                if (v.first == value) {
                    v.second = anyOf(v.second, when);
                    return;
                }
            }
            byValue.append({value, when});
        };
        for (int mask = 0; mask < 16; ++mask) {
            const Expr sides = sidesOf(mask, QByteArray());
            const bool through = throughRun(mask);
            // A full or bottom-full block above: every joined side tall.
            give(wallValue(mask, mask, !through, bedrock), allOf(sides, carries("U", coversAll)));
            // A wall above: tall where it joins too.
            for (int above = 0; above < 16; ++above) {
                const int tall = mask & above;
                const bool pairTall = (tall & 5) == 5 || (tall & 10) == 10;
                const bool post = !through || !throughRun(above) || !pairTall;
                give(wallValue(mask, tall, post, bedrock),
                     allOf(allOf(sides, carries("U", "wall")), sidesOf(above, "U")));
            }
            // Anything else above: low sides.
            const Expr other = allOf(sides, lacks("U", coversAll + ",wall"));
            if (!through) {
                give(wallValue(mask, 0, true, bedrock), other);
            } else {
                give(wallValue(mask, 0, true, bedrock), allOf(other, carries("U", standsOnMiddle)));
                give(wallValue(mask, 0, false, bedrock), allOf(other, lacks("U", standsOnMiddle)));
            }
        }
        Form form;
        for (const auto& v : qAsConst(byValue))
            addRule(&form.meta, v.first, v.second);
        return form;
    };
    {
        Form trueFalse;
        const QByteArray onTop = coversAll + ",wall," + standsOnMiddle + ",side_north,side_east,side_south,side_west";
        for (int mask = 0; mask < 16; ++mask) {
            const Expr sides = sidesOf(mask, QByteArray());
            QByteArray value[2];
            for (int post = 0; post < 2; ++post) {
                for (int d : {1, 0, 2, 3}) {
                    value[post] += QByteArray(directions[d].name) + '=' + boolText((mask >> d) & 1) + ',';
                    if (d == 2)
                        value[post] += QByteArray("up=") + boolText(post) + ',';
                }
                value[post].chop(1);
            }
            const bool straight = mask == 0b0101 || mask == 0b1010; // north-south or east-west only
            if (straight) {
                addRule(&trueFalse.meta, value[1], allOf(sides, carries("U", onTop)));
                addRule(&trueFalse.meta, value[0], allOf(sides, lacks("U", onTop)));
            } else {
                addRule(&trueFalse.meta, value[1], sides);
            }
        }
        const Form lowTall = lowTallForm(false);
        Modifier& m = javaModifier("wall_connect");
        m.forms.append({javaFlat, trueFalse});
        m.forms.append({java116, lowTall});
        bedrockModifier("wall_connect").forms.append({bedrock116, lowTallForm(true)});
        // The same for Java output alone: Bedrock input of any version (its
        // game raises a post on a crossing, Java's does not), whose own
        // states stay on Bedrock output.
        Modifier& j = javaModifier("wall_sides");
        j.forms.append({javaFlat, trueFalse});
        j.forms.append({java116, lowTall});
    }

    // Doors: the lower half knows facing and opening, the upper half hinge
    // and power; each half takes the rest from the other.
    {
        Form javaUpper, bedrockUpper, javaLower, bedrockLower;
        for (int d = 0; d < 4; ++d) {
            for (bool open : {false, true}) {
                const QByteArray lower = QByteArray("door_lower_") + directions[d].name + (open ? "_open" : "_closed");
                addRule(&javaUpper.meta, QByteArray("facing=") + directions[d].name + ",open=" + boolText(open),
                        carries("D", lower));
                addRule(&bedrockUpper.meta,
                        "3_direction=" + QByteArray::number(directions[d].bedrockDoor)
                            + ",1_open_bit=" + (open ? "1" : "0"),
                        carries("D", lower));
            }
        }
        for (const char* hinge : {"left", "right"}) {
            for (bool powered : {false, true}) {
                const QByteArray upper = QByteArray("door_upper_") + hinge + (powered ? "_powered" : "_unpowered");
                addRule(&javaLower.meta, QByteArray("hinge=") + hinge + ",powered=" + boolText(powered),
                        carries("U", upper));
            }
            addRule(&bedrockLower.meta, QByteArray("1_door_hinge_bit=") + (qstrcmp(hinge, "right") == 0 ? "1" : "0"),
                    carries("U", QByteArray("door_upper_") + hinge + "_unpowered,door_upper_" + hinge + "_powered"));
        }
        javaModifier("door_upper").forms.append({javaFlat, javaUpper});
        javaModifier("door_lower").forms.append({javaFlat, javaLower});
        for (const char* half : {"door_upper", "door_lower"}) {
            Modifier& m = bedrockModifier(half);
            m.forms.append({bedrockNamed, half == QByteArray("door_upper") ? bedrockUpper : bedrockLower});
        }

        // Only power opens an iron door, and the game marks both halves
        // powered while it is open: a door open but unpowered would stay open
        // when its power goes. Its power is its lower half's opening.
        Form ironUpper, ironLower;
        QByteArray openLower;
        for (int d = 0; d < 4; ++d) {
            for (bool open : {false, true}) {
                const QByteArray lower = QByteArray("door_lower_") + directions[d].name + (open ? "_open" : "_closed");
                addRule(&ironUpper.meta,
                        QByteArray("facing=") + directions[d].name + ",open=" + boolText(open) + ",powered=" + boolText(open),
                        carries("D", lower));
            }
            openLower += (openLower.isEmpty() ? "" : ",") + QByteArray("door_lower_") + directions[d].name + "_open";
        }
        for (const char* hinge : {"left", "right"}) {
            const QByteArray upper = QByteArray("door_upper_") + hinge + "_unpowered,door_upper_" + hinge + "_powered";
            for (bool open : {false, true}) {
                addRule(&ironLower.meta, QByteArray("hinge=") + hinge + ",powered=" + boolText(open),
                        allOf(carries("U", upper), open ? carries("", openLower) : lacks("", openLower)));
            }
        }
        javaModifier("iron_door_upper").forms.append({javaFlat, ironUpper});
        javaModifier("iron_door_lower").forms.append({javaFlat, ironLower});
        for (const char* half : {"iron_door_upper", "iron_door_lower"}) {
            Modifier& m = bedrockModifier(half);
            m.forms.append({bedrockNamed, half == QByteArray("iron_door_upper") ? bedrockUpper : bedrockLower});
        }
    }

    // Double plants: numeric Java worlds store the kind in the lower half
    // only. Numbered Bedrock keeps it in both: the upper half is 8 plus the
    // lower half's kind.
    {
        Form java, bedrockPlant, bedrockNumberedPlant;
        const QJsonObject plants = m_table.value(QLatin1String("doublePlants")).toObject();
        for (auto it = plants.begin(); it != plants.end(); ++it) {
            const QByteArray name = it.key().toUtf8();
            const QJsonArray bedrock = it.value().toArray();
            addRule(&java.id, name, carries("D", "double_" + name));
            addRule(&bedrockPlant.meta, "8_double_plant_type=" + bedrock.at(0).toString().toUtf8(),
                    carries("D", "double_" + name));
            addRule(&bedrockNumberedPlant.meta, QByteArray::number(8 + bedrock.at(1).toInt()),
                    carries("D", "double_" + name));
            m_dependent.insert(name);
        }
        javaModifier("double_plant_upper").forms.append({javaFlat, java});
        Modifier& m = bedrockModifier("double_plant_upper");
        m.forms.append({bedrockNumbered, bedrockNumberedPlant});
        m.forms.append({bedrockNamed, bedrockPlant});
    }

    // Chests: a chest beside a chest of its kind facing the same way is one
    // half of a double chest: "left" when the other half is on its
    // clockwise side.
    for (const QJsonValue& v : m_table.value(QLatin1String("chests")).toArray()) {
        const QByteArray kind = v.toString().toUtf8();
        for (int d = 0; d < 4; ++d) {
            const QByteArray same = kind + '_' + directions[d].name;
            Form form;
            form.metaDefault = "type=single";
            addRule(&form.meta, "type=left", carries(letter(clockwise(d)), same));
            addRule(&form.meta, "type=right", carries(letter(counterClockwise(d)), same));
            javaModifier(kind + "_pair_" + directions[d].name).forms.append({javaFlat, form});
        }
        m_dependent.insert(kind);
    }

    // Grass, podzol and mycelium under snow.
    {
        Form form;
        form.metaDefault = "snowy=false";
        addRule(&form.meta, "snowy=true", carries("U", "snow"));
        javaModifier("snowy").forms.append({javaFlat, form});
        for (const QJsonValue& v : m_table.value(QLatin1String("snowy")).toArray())
            m_dependent.insert(v.toString().toUtf8());
    }

    // Redstone wire, side by side: "up" when a wire lies on the sturdy
    // block beside with nothing sturdy above this one; "side" when the
    // neighbour is wire or a component facing it, or a wire lies below a
    // neighbour that does not block it.
    // A side joined by neither rule: nothing sturdy above this wire, no
    // sturdy block beside or no wire on it; and no wire or component beside,
    // or a sturdy block there, or no wire below it.
    auto wireUnjoined = [](int d) {
        const Direction& side = directions[d];
        const QByteArray at = letter(side);
        const QByteArray joins = QByteArray("redstone_wire,signal,repeater_") + side.axis + ",observer_" + side.name;
        const Expr notUp = anyOf(anyOf(carries("U", "sturdy"), lacks(at, "sturdy")), lacks(at + 'U', "redstone_wire"));
        const Expr notBeside = allOf(lacks(at, joins), anyOf(carries(at, "sturdy"), lacks(at + 'D', "redstone_wire")));
        return allOf(notUp, notBeside);
    };
    for (int d = 0; d < 4; ++d) {
        const Direction& side = directions[d];
        const QByteArray at = letter(side);
        const QByteArray joins = QByteArray("redstone_wire,signal,repeater_") + side.axis + ",observer_" + side.name;
        const Expr up = allOf(allOf(lacks("U", "sturdy"), carries(at, "sturdy")), carries(at + 'U', "redstone_wire"));
        const Expr beside = anyOf(carries(at, joins), allOf(lacks(at, "sturdy"), carries(at + 'D', "redstone_wire")));
        Form form;
        form.metaDefault = QByteArray(side.name) + "=none";
        addRule(&form.meta, QByteArray(side.name) + "=up", up);
        addRule(&form.meta, QByteArray(side.name) + "=side", beside);
        // From 1.16 a side joined to nothing points out as well when neither
        // side across it is joined: a lone wire is a cross (a dot would power
        // only the block below it) and a wire joined on one side runs on
        // through the other.
        Form crossing = form;
        crossing.meta.clear();
        addRule(&crossing.meta, QByteArray(side.name) + "=up", up);
        addRule(&crossing.meta, QByteArray(side.name) + "=side",
                anyOf(beside, allOf(allOf(wireUnjoined(d), wireUnjoined((d + 1) % 4)), wireUnjoined((d + 3) % 4))));
        Modifier& m = javaModifier(QByteArray("wire_") + side.name);
        m.forms.append({javaFlat, form});
        m.forms.append({java116, crossing});
    }
    m_dependent.insert("redstone_wire");

    // Vines hang from a sturdy block above.
    {
        Form form;
        form.metaDefault = "up=false";
        addRule(&form.meta, "up=true", carries("U", "sturdy"));
        javaModifier("vine_up").forms.append({javaFlat, form});
        m_dependent.insert("vine");
    }

    // Chorus plants join chorus on every side, and end stone below.
    {
        static const char* const sides[6][2] = {{"down", "D"}, {"east", "E"}, {"north", "N"},
                                                {"south", "S"}, {"up", "U"}, {"west", "W"}};
        Form form;
        for (int mask = 0; mask < 64; ++mask) {
            Expr when = {Group()};
            QByteArray value;
            for (int k = 0; k < 6; ++k) {
                const bool joined = (mask >> k) & 1;
                const QByteArray tags = k == 0 ? "chorus,end_stone" : "chorus";
                when = allOf(when, joined ? carries(sides[k][1], tags) : lacks(sides[k][1], tags));
                value += (value.isEmpty() ? "" : ",") + QByteArray(sides[k][0]) + '=' + boolText(joined);
            }
            addRule(&form.meta, value, when);
        }
        javaModifier("chorus_connect").forms.append({javaFlat, form});
        m_dependent.insert("chorus_plant");
    }

    // Tripwire joins tripwire, and hooks that face along it.
    {
        Form form;
        sidesRules(&form.meta, [](const Direction& side) {
            return QByteArray("tripwire,tripwire_hook_") + opposite(directionIndex(side.name)).name;
        }, [&](const bool* j) { return sidesValue(j, "true", "false"); });
        javaModifier("tripwire_connect").forms.append({javaFlat, form});
        m_dependent.insert("tripwire");
    }

    // Bedrock stems turn towards their fruit once grown (Java: see the hand
    // table).
    {
        const QJsonObject fruits = m_table.value(QLatin1String("fruits")).toObject();
        for (auto it = fruits.begin(); it != fruits.end(); ++it) {
            Form form;
            for (int d = 0; d < 4; ++d)
                addRule(&form.meta, "3_facing_direction=" + QByteArray::number(directions[d].bedrockFacing),
                        carries(letter(directions[d]), it.value().toString().toUtf8()));
            bedrockModifier(it.key().toUtf8().replace("_stem", "").prepend("stem_")).forms.append({bedrock116, form});
            m_dependent.insert(it.key().toUtf8());
        }
    }

    // Leaves: their distance from the nearest log is worked out over the
    // whole chunk by the Java output (the rule reaches six blocks, beyond
    // one neighbourhood); the modifier only marks the leaves whose input
    // did not store it. It has no rule of its own.
    javaModifier("leaves_distance").forms.append({javaFlat, Form()});

    // Note blocks sound by the block below them.
    {
        Modifier& m = javaModifier("note_instrument");
        for (int since : {javaFlat, java114}) {
            Form form;
            form.metaDefault = "instrument=harp";
            for (const QJsonValue& v : m_table.value(QLatin1String("instruments")).toArray()) {
                const QJsonObject o = v.toObject();
                const QByteArray tag = o.value(QLatin1String("tag")).toString().toUtf8();
                if (tag.isEmpty() || o.value(QLatin1String("since")).toInt(javaFlat) > since)
                    continue;
                addRule(&form.meta, "instrument=" + o.value(QLatin1String("value")).toString().toUtf8(),
                        carries("D", tag));
            }
            m.forms.append({since, form});
        }
        m_dependent.insert("note_block");
    }
}

bool NeighbourRules::checkLimits(QString* error) const
{
    for (const QVector<Modifier>* family : {&m_java, &m_bedrock}) {
        QSet<QByteArray> plain;
        QSet<QByteArray> names;
        for (const Modifier& m : *family) {
            names.insert(m.name);
            for (const auto& form : m.forms) {
                for (const QVector<Rule>* rules : {&form.second.meta, &form.second.id}) {
                    for (const Rule& r : *rules) {
                        if (r.groups.isEmpty()) {
                            *error = QStringLiteral("neighbour rule %1 -> %2 has no condition")
                                         .arg(QString::fromUtf8(m.name), QString::fromUtf8(r.value));
                            return false;
                        }
                        for (const auto& g : r.groups) {
                            for (const QByteArray& list : g.second.split('>')) {
                                for (const QByteArray& t : list.split(','))
                                    plain.insert(t);
                            }
                        }
                    }
                }
            }
        }
        for (const QByteArray& n : names) {
            if (plain.contains(n)) {
                *error = QStringLiteral("the tag %1 is both a condition and a modifier").arg(QString::fromUtf8(n));
                return false;
            }
        }
        if (plain.size() > maxPlainTags || names.size() > maxModifiers) {
            *error = QStringLiteral("the neighbour rules need %1 plain tags and %2 modifiers (at most %3 and %4)")
                         .arg(plain.size())
                         .arg(names.size())
                         .arg(maxPlainTags)
                         .arg(maxModifiers);
            return false;
        }
    }
    return true;
}

// ------------------------------------------------------------ tags

void NeighbourRules::classify(const Block& block, QStringList* plainOut, QStringList* modifiersOut) const
{
    QStringList& plain = *plainOut;
    QStringList& modifiers = *modifiersOut;
    const QByteArray& name = block.javaName;
    if (name.isEmpty())
        return;
    const QHash<QByteArray, QByteArray> s = parseStates(block.javaMeta);
    auto add = [](QStringList* list, const QByteArray& tag) {
        const QString t = QString::fromUtf8(tag);
        if (!tag.isEmpty() && !list->contains(t))
            list->append(t);
    };
    const QJsonObject& t = m_table;
    auto listed = [&](const char* key) { return matches(t.value(QLatin1String(key)).toArray(), name); };

    if (block.sturdy && !listed("connectionExceptions"))
        add(&plain, "sturdy");
    // Partial blocks by their full faces (a stair's back and bottom, a
    // bottom slab's bottom, ...), and what stands on a wall's middle. The
    // shapes of fences, panes and walls come from their neighbours, so their
    // table state says nothing.
    const bool joinedByNeighbours = name.endsWith("_fence") || name.endsWith("_wall") || listed("panes");
    if (!block.sturdy && !joinedByNeighbours && !listed("connectionExceptions")) {
        for (const Direction& d : directions) {
            if (block.faces.contains(char(d.letter)))
                add(&plain, QByteArray("side_") + d.name);
        }
        if (block.faces.contains('D'))
            add(&plain, "floor");
        else if (block.coversCentre || listed("wallPostOverride"))
            add(&plain, "post_cover");
    }

    if (name.endsWith("_stairs") && s.contains("facing") && s.contains("half")) {
        add(&plain, "stairs_" + s.value("facing") + '_' + s.value("half"));
        add(&modifiers, "stairs_shape_" + s.value("facing") + '_' + s.value("half"));
    } else if (name.endsWith("_fence_gate") && directionIndex(s.value("facing")) >= 0) {
        add(&plain, QByteArray("gate_") + directions[directionIndex(s.value("facing"))].axis);
    } else if (name.endsWith("_fence")) {
        const QByteArray kind = listed("netherFences") ? "fence_nether" : "fence_wood";
        add(&plain, kind);
        add(&modifiers, kind + "_connect");
    } else if (listed("panes")) {
        add(&plain, "pane");
        add(&modifiers, "pane_connect");
    } else if (name.endsWith("_wall")) {
        add(&plain, "wall");
        add(&modifiers, "wall_connect");
    } else if (name.endsWith("_door") && directionIndex(s.value("facing")) >= 0) {
        if (s.value("half") == "upper") {
            add(&plain, "door_upper_" + s.value("hinge") + (s.value("powered") == "true" ? "_powered" : "_unpowered"));
            add(&modifiers, name == "iron_door" ? "iron_door_upper" : "door_upper");
        } else {
            add(&plain, "door_lower_" + s.value("facing") + (s.value("open") == "true" ? "_open" : "_closed"));
            add(&modifiers, name == "iron_door" ? "iron_door_lower" : "door_lower");
        }
    } else if (t.value(QLatin1String("doublePlants")).toObject().contains(QString::fromUtf8(name))) {
        if (s.value("half") == "upper")
            add(&modifiers, "double_plant_upper");
        else
            add(&plain, "double_" + name);
    } else if (matches(t.value(QLatin1String("chests")).toArray(), name) && directionIndex(s.value("facing")) >= 0) {
        add(&plain, name + '_' + s.value("facing"));
        add(&modifiers, name + "_pair_" + s.value("facing"));
    } else if (listed("snowy")) {
        add(&modifiers, "snowy");
    } else if (listed("snow")) {
        add(&plain, "snow");
    } else if (name == "redstone_wire") {
        add(&plain, "redstone_wire");
        for (const Direction& d : directions)
            add(&modifiers, QByteArray("wire_") + d.name);
    } else if (name == "repeater" && directionIndex(s.value("facing")) >= 0) {
        add(&plain, QByteArray("repeater_") + directions[directionIndex(s.value("facing"))].axis);
    } else if (name == "observer" && directionIndex(s.value("facing")) >= 0) {
        add(&plain, "observer_" + s.value("facing"));
    } else if (name == "chorus_plant") {
        add(&plain, "chorus");
        add(&modifiers, "chorus_connect");
    } else if (name == "chorus_flower") {
        add(&plain, "chorus");
    } else if (name == "end_stone") {
        add(&plain, "end_stone");
    } else if (name == "tripwire") {
        add(&plain, "tripwire");
        add(&modifiers, "tripwire_connect");
    } else if (name == "tripwire_hook" && directionIndex(s.value("facing")) >= 0) {
        add(&plain, "tripwire_hook_" + s.value("facing"));
    } else if (name == "vine") {
        add(&modifiers, "vine_up");
    } else if (name == "note_block") {
        add(&modifiers, "note_instrument");
    } else if (t.value(QLatin1String("fruits")).toObject().contains(QString::fromUtf8(name)) && s.value("age") == "7") {
        add(&modifiers, QByteArray(name).replace("_stem", "").prepend("stem_"));
    }
    const QJsonObject fruits = t.value(QLatin1String("fruitBlocks")).toObject();
    for (auto it = fruits.begin(); it != fruits.end(); ++it) {
        if (matches(it.value().toArray(), name))
            add(&plain, it.key().toUtf8());
    }
    if (name.endsWith("_leaves") && s.contains("distance"))
        add(&modifiers, "leaves_distance");
    if (listed("signals"))
        add(&plain, "signal");
    add(&plain, instrumentTag(name));
}

QStringList NeighbourRules::tagsFor(const Block& block) const
{
    QStringList plain, modifiers;
    classify(block, &plain, &modifiers);
    // Never more than the six a block packs: a condition tag dropped here
    // only loses one way the block is seen; a modifier would lose its rules.
    while (plain.size() + modifiers.size() > maxTagsPerBlock && !plain.isEmpty())
        plain.removeLast();
    return plain + modifiers;
}

QStringList NeighbourRules::modifierTags(const Block& block) const
{
    QStringList plain, modifiers;
    classify(block, &plain, &modifiers);
    return modifiers;
}

QStringList NeighbourRules::plainTags(const Block& block) const
{
    QStringList plain, modifiers;
    classify(block, &plain, &modifiers);
    while (plain.size() > maxTagsPerBlock)
        plain.removeLast();
    return plain;
}

QStringList NeighbourRules::bedrockInputModifiers(const Block& block) const
{
    QStringList plain, modifiers, out;
    classify(block, &plain, &modifiers);
    for (const QString& m : qAsConst(modifiers)) {
        const QByteArray name = m.toUtf8();
        const bool java = std::any_of(m_java.begin(), m_java.end(), [&](const Modifier& j) { return j.name == name; });
        if (name == "wall_connect")
            out.append(QStringLiteral("wall_sides"));
        else if (java)
            out.append(m);
    }
    return out;
}

QStringList NeighbourRules::olderBedrockInputModifiers(const Block& block, int* before) const
{
    QStringList plain, modifiers;
    classify(block, &plain, &modifiers);
    if (!modifiers.contains(QLatin1String("wall_connect")))
        return {};
    *before = bedrock116;
    return {QStringLiteral("wall_connect")};
}

bool NeighbourRules::isLog(const QByteArray& javaName) const
{
    return matches(m_table.value(QLatin1String("logs")).toArray(), javaName);
}

QByteArray NeighbourRules::tagText(const Block& block) const
{
    return tagsFor(block).join(QLatin1Char(',')).toUtf8();
}

bool NeighbourRules::dependsOnNeighbours(const QByteArray& javaName) const
{
    return m_dependent.contains(javaName) || javaName.endsWith("_stairs") || javaName.endsWith("_fence")
        || javaName.endsWith("_wall") || javaName.endsWith("_door") || javaName.endsWith("_pane")
        || javaName == "iron_bars" || javaName.endsWith("_leaves");
}

// ------------------------------------------------------------ writing

void NeighbourRules::mergeEntryTags(TagCompound* node) const
{
    if (node->name != "_entry") {
        for (const QSharedPointer<Tag>& c : node->children) {
            if (c->type == Tag::COMPOUND)
                mergeEntryTags(static_cast<TagCompound*>(c.data()));
        }
        return;
    }
    QVector<int> at;
    for (int i = 0; i < node->childCount; ++i) {
        if (node->child(i)->type == Tag::STRING && node->child(i)->name == "tags")
            at.append(i);
    }
    if (at.size() < 2)
        return;
    QSet<QByteArray> modifierNames;
    for (const QVector<Modifier>* family : {&m_java, &m_bedrock}) {
        for (const Modifier& m : *family)
            modifierNames.insert(m.name);
    }
    QVector<QByteArray> plain, modifiers;
    for (int i : at) {
        for (const QByteArray& part : static_cast<TagString*>(node->child(i))->value.split(',')) {
            const QByteArray tag = part.trimmed();
            QVector<QByteArray>& list = modifierNames.contains(tag) ? modifiers : plain;
            if (!tag.isEmpty() && !plain.contains(tag) && !modifiers.contains(tag))
                list.append(tag);
        }
    }
    while (plain.size() + modifiers.size() > maxTagsPerBlock && !plain.isEmpty())
        plain.removeLast();
    QByteArray joined;
    for (const QByteArray& tag : plain + modifiers)
        joined += (joined.isEmpty() ? "" : ",") + tag;
    static_cast<TagString*>(node->child(at.first()))->value = joined;
    for (int k = at.size() - 1; k > 0; --k)
        node->removeChild(at.at(k));
}

void NeighbourRules::writeModifiers(TagCompound* blocks) const
{
    if (!blocks)
        return;
    mergeEntryTags(blocks);
    for (const QSharedPointer<Tag>& c : blocks->children) {
        if (c->name == "_tagModifiers")
            return;
    }
    auto* root = new TagCompound("_tagModifiers");
    const QPair<const char*, const QVector<Modifier>*> families[2] = {{"j", &m_java}, {"b", &m_bedrock}};
    for (const auto& family : families) {
        TagCompound* f = child(root, family.first);
        for (const Modifier& m : *family.second) {
            TagCompound* modifier = child(f, m.name);
            for (const auto& versioned : m.forms) {
                const Form& form = versioned.second;
                TagCompound* version = child(modifier, QByteArray::number(versioned.first));
                const QPair<const char*, QPair<const QByteArray*, const QVector<Rule>*>> targets[2] = {
                    {"meta", {&form.metaDefault, &form.meta}}, {"id", {&form.idDefault, &form.id}}};
                for (const auto& target : targets) {
                    if (target.second.first->isEmpty() && target.second.second->isEmpty())
                        continue;
                    TagCompound* t = child(version, target.first);
                    if (!target.second.first->isEmpty())
                        put(t, new TagString("default", *target.second.first));
                    for (const Rule& r : *target.second.second) {
                        TagCompound* rule = child(t, r.value);
                        QHash<QByteArray, int> seen;
                        for (const auto& g : r.groups) {
                            // Two groups over the same positions would share a
                            // name: a trailing count tells them apart (digits
                            // are no position letters).
                            const int n = seen[g.first]++;
                            put(rule, new TagString(n == 0 ? g.first : g.first + QByteArray::number(n), g.second));
                        }
                    }
                }
            }
        }
    }
    blocks->addChild(root, 0);
}

QString NeighbourRules::summary() const
{
    int rules = 0;
    for (const QVector<Modifier>* family : {&m_java, &m_bedrock}) {
        for (const Modifier& m : *family) {
            for (const auto& form : m.forms)
                rules += form.second.meta.size() + form.second.id.size();
        }
    }
    return QStringLiteral("neighbour rules: %1 Java and %2 Bedrock modifiers, %3 rules, %4 left unexpressed")
        .arg(m_java.size())
        .arg(m_bedrock.size())
        .arg(rules)
        .arg(m_unexpressed.size());
}
