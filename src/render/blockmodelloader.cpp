// Blockstate and model files of the resource pack: the model members of
// ResourcePackManager.

#include "render/blockmesh.h"
#include "render/resourcepack.h"
#include "render/resourcepackmanager.h"
#include "render/tintcolor.h"

#include "chunk/blockstate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QtMath>
#include <cmath>

namespace {

const char* const kFaceNames[6] = {"down", "up", "north", "south", "west", "east"};

int directionOf(const QString& key)
{
    for (int i = 0; i < 6; ++i) {
        if (key == QLatin1String(kFaceNames[i]))
            return i;
    }
    return -1;
}

QVector3D readVector(const QJsonValue& value, float fallback)
{
    const QJsonArray a = value.toArray();
    return QVector3D(a.size() > 0 ? float(a.at(0).toDouble(fallback)) : fallback,
                     a.size() > 1 ? float(a.at(1).toDouble(fallback)) : fallback,
                     a.size() > 2 ? float(a.at(2).toDouble(fallback)) : fallback);
}

// Rotations by multiples of 90 degrees leave float noise (15.99998); model
// coordinates are whole or simple fractions, so snap to 1/10000.
float snap(float v)
{
    return float(std::round(double(v) * 10000.0) / 10000.0);
}

QVector3D snap(const QVector3D& v)
{
    return QVector3D(snap(v.x()), snap(v.y()), snap(v.z()));
}

// A JSON number as a whole number, truncated; out-of-range values (a damaged
// model) are clamped instead of overflowing the conversion.
int whole(double v)
{
    if (!(v == v))
        return 0;
    return int(std::max(-1.0e6, std::min(1.0e6, v)));
}

int mod4(int v)
{
    return ((v % 4) + 4) % 4;
}

// The box uv of a face direction (x1, y1, x2, y2), truncated.
void boxUv(int direction, const QVector3D& f, const QVector3D& t, int uv[4])
{
    float r[4] = {0, 0, 16, 16};
    switch (direction) {
    case ModelElement::Down: r[0] = f.x(); r[1] = 16 - t.z(); r[2] = t.x(); r[3] = 16 - f.z(); break;
    case ModelElement::Up: r[0] = f.x(); r[1] = f.z(); r[2] = t.x(); r[3] = t.z(); break;
    case ModelElement::North: r[0] = 16 - t.x(); r[1] = 16 - t.y(); r[2] = 16 - f.x(); r[3] = 16 - f.y(); break;
    case ModelElement::South: r[0] = f.x(); r[1] = 16 - t.y(); r[2] = t.x(); r[3] = 16 - f.y(); break;
    case ModelElement::West: r[0] = f.z(); r[1] = 16 - t.y(); r[2] = t.z(); r[3] = 16 - f.y(); break;
    case ModelElement::East: r[0] = 16 - t.z(); r[1] = 16 - t.y(); r[2] = 16 - f.z(); r[3] = 16 - f.y(); break;
    default: break;
    }
    for (int i = 0; i < 4; ++i)
        uv[i] = whole(double(r[i]));
}

// The variant's rotation: x degrees about (-1, 0, 0), then y degrees about
// (0, -1, 0), both through the origin.
QMatrix4x4 variantRotation(int x, int y)
{
    QMatrix4x4 m;
    m.rotate(float(y), 0.0f, -1.0f, 0.0f);
    m.rotate(float(x), -1.0f, 0.0f, 0.0f);
    return m; // applied to a point: first x, then y
}

QList<QByteArray> splitStates(const QByteArray& states)
{
    QByteArray text = states;
    text.replace('*', QByteArray());
    if (text.isEmpty())
        return {};
    return text.split(',');
}

} // namespace

bool ResourcePackManager::variantMatches(const QByteArray& states, const QByteArray& key)
{
    if (key.isEmpty())
        return true;
    QByteArray text = states;
    text.replace('*', QByteArray());
    if (text.isEmpty())
        return false;
    QList<QByteArray> remaining = text.split(',');
    const QList<QByteArray> wanted = key.split(',');
    for (const QByteArray& part : wanted) {
        const int at = remaining.indexOf(part);
        if (at < 0)
            return false;
        remaining.removeAt(at);
    }
    return true;
}

bool ResourcePackManager::conditionMatches(const QJsonObject& condition, const QList<QByteArray>& stateParts)
{
    if (condition.isEmpty())
        return true;
    if (stateParts.isEmpty())
        return false;
    for (auto it = condition.begin(); it != condition.end(); ++it) {
        const QByteArray prefix = it.key().toUtf8() + '=';
        const QList<QByteArray> alternatives = it.value().toString().toUtf8().split('|');
        bool satisfied = false;
        for (const QByteArray& part : stateParts) {
            if (part.startsWith(prefix) && alternatives.contains(part.mid(prefix.size()))) {
                satisfied = true;
                break;
            }
        }
        if (!satisfied)
            return false;
    }
    return true;
}

bool ResourcePackManager::whenMatches(const QJsonObject& when, const QList<QByteArray>& stateParts)
{
    if (when.contains(QLatin1String("OR"))) {
        const QJsonArray any = when.value(QLatin1String("OR")).toArray();
        for (const QJsonValue& c : any) {
            if (conditionMatches(c.toObject(), stateParts))
                return true;
        }
        return false;
    }
    return conditionMatches(when, stateParts);
}

QVector<ModelVariant> ResourcePackManager::parseBlockstate(const QJsonObject& blockstate,
                                                           const QByteArray& states) const
{
    QVector<ModelVariant> out;
    auto toVariant = [](const QJsonValue& value) {
        const QJsonObject o = value.isArray() ? value.toArray().at(0).toObject() : value.toObject();
        ModelVariant v;
        v.model = o.value(QLatin1String("model")).toString();
        v.uvlock = o.value(QLatin1String("uvlock")).toBool(false);
        v.x = o.value(QLatin1String("x")).toInt(0);
        v.y = o.value(QLatin1String("y")).toInt(0);
        return v;
    };
    if (blockstate.contains(QLatin1String("variants"))) {
        const QJsonObject variants = blockstate.value(QLatin1String("variants")).toObject();
        for (auto it = variants.begin(); it != variants.end(); ++it) {
            if (variantMatches(states, it.key().toUtf8())) {
                out.append(toVariant(it.value()));
                break;
            }
        }
    } else if (blockstate.contains(QLatin1String("multipart"))) {
        const QList<QByteArray> parts = splitStates(states);
        const QJsonArray entries = blockstate.value(QLatin1String("multipart")).toArray();
        for (const QJsonValue& e : entries) {
            const QJsonObject entry = e.toObject();
            if (whenMatches(entry.value(QLatin1String("when")).toObject(), parts))
                out.append(toVariant(entry.value(QLatin1String("apply"))));
        }
    }
    return out;
}

bool ResourcePackManager::loadBlockModel(const BlockState* state, BlockModel& model) const
{
    if (!m_pack || !state)
        return false;
    const QString ns = state->nameSpace.isEmpty() ? QStringLiteral("minecraft") : QString::fromUtf8(state->nameSpace);
    const QString path = QStringLiteral("assets/") + ns + QStringLiteral("/blockstates/")
                         + QString::fromUtf8(state->name) + QStringLiteral(".json");
    const QJsonDocument doc = m_pack->readJson(path);
    if (doc.isNull())
        return false;
    const QByteArray states = state->blockFormat == BlockState::NAME_STATES ? state->data : QByteArray();
    QVector<ModelVariant> variants = parseBlockstate(doc.object(), states);
    for (ModelVariant& v : variants)
        loadModel(v.model, v, model);
    return true;
}

bool ResourcePackManager::loadModelByName(const QString& name, BlockModel& model, ModelVariant& variant) const
{
    loadModel(name, variant, model);
    return true;
}

void ResourcePackManager::loadModel(const QString& name, ModelVariant& variant, BlockModel& model) const
{
    QStringList chain;
    loadModelChain(name, variant, model, chain);
}

quint32 ResourcePackManager::textureCell(const QString& value, const ModelVariant& variant) const
{
    if (value.startsWith(QLatin1Char('#')))
        return variant.textures.value(value.mid(1), 0);
    if (!m_pack)
        return 0;
    QString text = value;
    if (text.startsWith(QLatin1String("minecraft:")))
        text = text.mid(10);
    QString ns = QStringLiteral("minecraft");
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        ns = text.left(colon);
        text = text.mid(colon + 1);
    }
    const QString key = m_pack->sourceName(QStringLiteral("assets/") + ns + QStringLiteral("/textures/") + text
                                           + QStringLiteral(".png"));
    if (key.isEmpty())
        return 0;
    return m_pack->textureCells.value(key, 0);
}

void ResourcePackManager::loadModelChain(const QString& name, ModelVariant& variant, BlockModel& model,
                                         QStringList& chain) const
{
    if (name.startsWith(QLatin1String("builtin/"))) {
        if (name == QLatin1String("builtin/generated"))
            model.builtinKind = 1;
        else if (name == QLatin1String("builtin/entity"))
            model.builtinKind = 2;
        else
            model.builtinKind = 3;
        return;
    }
    QString ns = QStringLiteral("minecraft");
    QString path = name;
    const int colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        ns = name.left(colon);
        path = name.mid(colon + 1);
    }
    const QString file = QStringLiteral("assets/") + ns + QStringLiteral("/models/") + path + QStringLiteral(".json");
    // A parent that is already in the chain would recurse without end.
    if (chain.contains(file))
        return;
    chain.append(file);
    if (!m_pack)
        return;
    const QJsonDocument doc = m_pack->readJson(file);
    if (doc.isNull())
        return;
    const QJsonObject o = doc.object();

    const QJsonObject textures = o.value(QLatin1String("textures")).toObject();
    for (auto it = textures.begin(); it != textures.end(); ++it)
        variant.textures.insert(it.key(), textureCell(it.value().toString(), variant));

    const QJsonArray elements = o.value(QLatin1String("elements")).toArray();
    for (const QJsonValue& e : elements)
        parseElement(e.toObject(), variant, model);

    const QJsonObject display = o.value(QLatin1String("display")).toObject();
    for (auto it = display.begin(); it != display.end(); ++it) {
        if (model.displayTransforms.contains(it.key()))
            continue;
        const QJsonObject d = it.value().toObject();
        QMatrix4x4 m;
        m.translate(8, 8, 8);
        if (!d.value(QLatin1String("translation")).toArray().isEmpty())
            m.translate(readVector(d.value(QLatin1String("translation")), 0.0f));
        if (!d.value(QLatin1String("scale")).toArray().isEmpty())
            m.scale(readVector(d.value(QLatin1String("scale")), 1.0f));
        if (!d.value(QLatin1String("rotation")).toArray().isEmpty()) {
            const QVector3D r = readVector(d.value(QLatin1String("rotation")), 0.0f);
            m.rotate(r.x(), 1, 0, 0);
            m.rotate(r.y(), 0, 1, 0);
            m.rotate(r.z(), 0, 0, 1);
        }
        m.translate(-8, -8, -8);
        model.displayTransforms.insert(it.key(), m);
        model.displayNormalMatrices.insert(it.key(), m.inverted().transposed());
    }

    if (model.ambientOcclusion)
        model.ambientOcclusion = o.value(QLatin1String("ambientocclusion")).toBool(true);

    if (o.contains(QLatin1String("parent")))
        loadModelChain(o.value(QLatin1String("parent")).toString(), variant, model, chain);
}

void ResourcePackManager::parseElement(const QJsonObject& o, ModelVariant& variant, BlockModel& model) const
{
    ModelElement element;
    const QVector3D from0 = readVector(o.value(QLatin1String("from")), 0.0f);
    const QVector3D to0 = readVector(o.value(QLatin1String("to")), 0.0f);

    const bool rotated = variant.x != 0 || variant.y != 0;
    const QMatrix4x4 turn = variantRotation(variant.x, variant.y);
    const QVector3D centre(8, 8, 8);
    QVector3D f = from0;
    QVector3D t = to0;
    if (rotated) {
        bool first = true;
        for (int i = 0; i < 8; ++i) {
            const QVector3D corner((i & 1) ? to0.x() : from0.x(), (i & 2) ? to0.y() : from0.y(),
                                   (i & 4) ? to0.z() : from0.z());
            const QVector3D p = snap(turn.map(corner - centre) + centre);
            if (first) {
                f = t = p;
                first = false;
            } else {
                f = QVector3D(std::min(f.x(), p.x()), std::min(f.y(), p.y()), std::min(f.z(), p.z()));
                t = QVector3D(std::max(t.x(), p.x()), std::max(t.y(), p.y()), std::max(t.z(), p.z()));
            }
        }
    } else {
        f = QVector3D(std::min(from0.x(), to0.x()), std::min(from0.y(), to0.y()), std::min(from0.z(), to0.z()));
        t = QVector3D(std::max(from0.x(), to0.x()), std::max(from0.y(), to0.y()), std::max(from0.z(), to0.z()));
    }
    element.from = f;
    element.to = t;

    const QJsonObject rotation = o.value(QLatin1String("rotation")).toObject();
    if (!rotation.isEmpty()) {
        QVector3D origin = readVector(rotation.value(QLatin1String("origin")), 0.0f);
        QVector3D axis;
        const QString axisName = rotation.value(QLatin1String("axis")).toString();
        if (axisName == QLatin1String("x"))
            axis = QVector3D(1, 0, 0);
        else if (axisName == QLatin1String("y"))
            axis = QVector3D(0, 1, 0);
        else if (axisName == QLatin1String("z"))
            axis = QVector3D(0, 0, 1);
        if (rotated) {
            origin = snap(turn.map(origin - centre) + centre);
            axis = snap(turn.mapVector(axis));
        }
        element.rotationOrigin = origin;
        element.rotationAxis = axis;
        element.rotationAngle = float(rotation.value(QLatin1String("angle")).toDouble(0.0));
        element.rescale = rotation.value(QLatin1String("rescale")).toBool(false);
    }

    const int qx = mod4(variant.x / 90);
    const int qy = mod4(variant.y / 90);
    const QJsonObject faces = o.value(QLatin1String("faces")).toObject();
    for (auto it = faces.begin(); it != faces.end(); ++it) {
        const int d0 = directionOf(it.key());
        if (d0 < 0)
            continue;
        int d1 = d0;
        if (variant.x != 0 && d0 != ModelElement::West && d0 != ModelElement::East) {
            // down, up, north, south under a turn about x
            static const int byQ[4][4] = {
                {0, 1, 2, 3},
                {3, 2, 0, 1}, // down->south, up->north, north->down, south->up
                {1, 0, 3, 2},
                {2, 3, 1, 0}, // down->north, up->south, north->up, south->down
            };
            d1 = byQ[qx][d0];
        }
        int d2 = d1;
        if (variant.y != 0 && d1 != ModelElement::Down && d1 != ModelElement::Up) {
            // north, south, west, east under a turn about y
            static const int byQ[4][4] = {
                {2, 3, 4, 5},
                {5, 4, 2, 3}, // north->east, south->west, west->north, east->south
                {3, 2, 5, 4},
                {4, 5, 3, 2}, // north->west, south->east, west->south, east->north
            };
            d2 = byQ[qy][d1 - 2];
        }

        const QJsonObject face = it.value().toObject();
        ModelFace& slot = element.faces[d2];
        slot = ModelFace();
        slot.present = true;
        slot.cullface = face.contains(QLatin1String("cullface")) && !face.value(QLatin1String("cullface")).isNull();
        const quint32 cell = textureCell(face.value(QLatin1String("texture")).toString(), variant);
        if (face.value(QLatin1String("tintindex")).toInt(-1) != -1)
            slot.tintColor = tintColor(model.tintKind, model.grassColor, model.foliageColor, model.waterColor);

        if (variant.uvlock) {
            boxUv(d2, f, t, slot.uv);
            slot.rotation = 0;
        } else {
            const QJsonArray uv = face.value(QLatin1String("uv")).toArray();
            if (!uv.isEmpty()) {
                const int defaults[4] = {0, 0, 16, 16};
                for (int i = 0; i < 4; ++i)
                    slot.uv[i] = i < uv.size() ? whole(uv.at(i).toDouble(defaults[i])) : defaults[i];
            } else {
                boxUv(d0, from0, to0, slot.uv);
            }
            int r = face.value(QLatin1String("rotation")).toInt(0);
            if (variant.x != 0) {
                if (d1 == ModelElement::West)
                    r -= variant.x;
                else if (d1 == ModelElement::East)
                    r += variant.x;
                else if (qx == 1)
                    r += d1 == ModelElement::North ? 180 : d1 == ModelElement::Down ? -180 : 0;
                else if (qx == 2)
                    r += d1 == ModelElement::North ? 180 : d1 == ModelElement::South ? -180 : 0;
                else if (qx == 3)
                    r += d1 == ModelElement::North ? 180 : d1 == ModelElement::Up ? -180 : 0;
            }
            if (variant.y != 0) {
                if (d2 == ModelElement::Down)
                    r -= variant.y;
                else if (d2 == ModelElement::Up)
                    r += variant.y;
            }
            slot.rotation = r;
        }
        const int cx = int(cell & 0xFFFF);
        const int cy = int(cell >> 16);
        slot.uv[0] += cx;
        slot.uv[2] += cx;
        slot.uv[1] += cy;
        slot.uv[3] += cy;
    }
    element.shade = o.value(QLatin1String("shade")).toBool(true);
    model.elements.append(element);
}

void ResourcePackManager::rotatePoints(QVector<QVector3D>& points, const QVector3D& origin, float angle,
                                       const QVector3D& axis, bool rescale)
{
    // An element whose axis was not one of "x", "y", "z" is left as it is.
    if (axis.isNull())
        return;
    QMatrix4x4 m;
    m.rotate(angle, axis);
    if (rescale) {
        const float k = float(2.0 - std::cos(qDegreesToRadians(double(angle))));
        m.scale(axis.x() == 0.0f ? k : 1.0f, axis.y() == 0.0f ? k : 1.0f, axis.z() == 0.0f ? k : 1.0f);
    }
    for (QVector3D& p : points)
        p = m.map(p - origin) + origin;
}

BlockMesh* ResourcePackManager::buildBlockMesh(const BlockModel& model)
{
    // Corner lists per face direction, into the eight box corners below.
    static const int kFaceCorners[6][4] = {
        {3, 2, 1, 0}, {4, 5, 6, 7}, {5, 4, 0, 1}, {7, 6, 2, 3}, {4, 7, 3, 0}, {6, 5, 1, 2},
    };
    auto* mesh = new BlockMesh();
    for (const ModelElement& e : model.elements) {
        const QVector3D& f = e.from;
        const QVector3D& t = e.to;
        QVector<QVector3D> corners = {
            {f.x(), f.y(), f.z()}, {t.x(), f.y(), f.z()}, {t.x(), f.y(), t.z()}, {f.x(), f.y(), t.z()},
            {f.x(), t.y(), f.z()}, {t.x(), t.y(), f.z()}, {t.x(), t.y(), t.z()}, {f.x(), t.y(), t.z()},
        };
        if (e.rotationAngle != 0.0f)
            rotatePoints(corners, e.rotationOrigin, e.rotationAngle, e.rotationAxis, e.rescale);
        for (int d = 0; d < 6; ++d) {
            const ModelFace& face = e.faces[d];
            if (!face.present)
                continue;
            const int rx[4] = {face.uv[0], face.uv[2], face.uv[2], face.uv[0]};
            const int ry[4] = {face.uv[1], face.uv[1], face.uv[3], face.uv[3]};
            const int step = (face.rotation / 90) & 3;
            quint32 colour = e.shade ? quint32(d) : 0u;
            if ((face.tintColor >> 24) != 0)
                colour += (face.tintColor << 8) + 8u;
            BlockMesh::Vertex v[4];
            for (int i = 0; i < 4; ++i) {
                const int r = (i - step + 4) & 3;
                v[i].position = corners[kFaceCorners[d][i]];
                v[i].texture = qint32((quint32(rx[r]) << 16) + quint32(ry[r]));
                v[i].color = qint32(colour);
            }
            mesh->addFace(v);
        }
    }
    return mesh;
}
