#include "conversion/versiongate.h"

#include "chunk/chunk.h"
#include "chunk/chunkbedrock.h"
#include "chunk/chunkformat.h"
#include "services/logger.h"

#include <QMutexLocker>

QString VersionGate::newerWorldText(int inputEdition, int inputVersion, const VersionInfo& output)
{
    QString saved;
    QString converts;
    if (inputEdition == EDITION_JAVA) {
        if (inputVersion <= kNewestJavaInput)
            return QString();
        // 1.20.6 is kNewestJavaInput's name.
        saved = QStringLiteral("a Java Edition newer than 1.20.6 (data version %1)").arg(inputVersion);
        converts = QStringLiteral("Java Edition 1.20.6 or older");
    } else if (inputEdition == EDITION_BEDROCK) {
        if (bedrockRelease(inputVersion) <= bedrockRelease(kNewestBedrockInput))
            return QString();
        // 1.20.80 is kNewestBedrockInput's name.
        saved = QStringLiteral("a Bedrock Edition newer than 1.20.80 (version 1.%1.%2)")
                    .arg(inputVersion / 1000000)
                    .arg(inputVersion / 1000 % 1000);
        converts = QStringLiteral("Bedrock Edition 1.20.80 (or one of its fixes) or older");
    } else {
        return QString();
    }
    QString outputName = editionName(output.edition) + QStringLiteral(" Edition");
    const QString version = versionName(output.edition, output.version);
    if (!version.isEmpty())
        outputName += QLatin1Char(' ') + version;
    return QStringLiteral("This world was saved by %1, the newest whose blocks and items the converter knows. "
                          "What later versions added would be lost in %2, so nothing is converted. Keep the world "
                          "in the version that saved it; a world saved by %3 converts.")
        .arg(saved, outputName, converts);
}

QString VersionGate::newerChunkText(int inputEdition, Chunk* input, const VersionInfo& output)
{
    if (!input)
        return QString();
    if (inputEdition == EDITION_JAVA
        && (input->format == JAVA_LEGACY || input->format == JAVA_1451 || input->format == JAVA_2844))
        return newerWorldText(inputEdition, input->version(), output);
    if (inputEdition == EDITION_BEDROCK && input->format == BEDROCK) {
        auto* bedrock = static_cast<ChunkBedrock*>(input);
        bedrock->parse();
        const quint32 blocks = bedrock->newestBlockVersion();
        return blocks ? newerWorldText(inputEdition, bedrockVersionOfBlocks(blocks), output) : QString();
    }
    return QString();
}

int VersionGate::bedrockVersionOfBlocks(quint32 blockVersion)
{
    const int minor = int((blockVersion >> 16) & 0xFF);
    const int patch = int((blockVersion >> 8) & 0xFF);
    const int build = int(blockVersion & 0xFF);
    return minor * 1000000 + patch * 1000 + build;
}

bool VersionGate::refuse(Chunk* input)
{
    const QString text = newerChunkText(inputEdition, input, output);
    if (text.isEmpty())
        return false;
    bool first = false;
    {
        QMutexLocker lock(&mutex);
        if (firstRefusal.isEmpty()) {
            firstRefusal = text;
            first = true;
        }
    }
    refusedAny.store(true);
    if (first)
        logError(text);
    return true;
}

QString VersionGate::refusal() const
{
    QMutexLocker lock(&mutex);
    return firstRefusal;
}
