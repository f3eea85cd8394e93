#include "converter/conversionrun.h"

namespace {

ConversionRun::Factory& factoryOverride()
{
    static ConversionRun::Factory factory;
    return factory;
}

} // namespace

ConversionRun* ConversionRun::create(WorldAccess* input, WorldAccess* output, const VersionInfo& outputVersion,
                                     const ConversionOptions& options)
{
    if (factoryOverride())
        return factoryOverride()(input, output, outputVersion, options);
    return new WorkerConversionRun(input, output, outputVersion, options);
}

void ConversionRun::setFactoryForTesting(const Factory& factory)
{
    factoryOverride() = factory;
}

WorkerConversionRun::WorkerConversionRun(WorldAccess* input, WorldAccess* output, const VersionInfo& outputVersion,
                                         const ConversionOptions& options)
    : m_worker(new ConverterWorker(input, output, outputVersion, options))
{
    connect(m_worker, &ConverterWorker::setProgressMaximum, this, &ConversionRun::setProgressMaximum);
    connect(m_worker, &ConverterWorker::updateProgress, this, &ConversionRun::updateProgress);
    connect(m_worker, &ConverterWorker::updateGrid, this, &ConversionRun::updateGrid);
    connect(m_worker, &ConverterWorker::changeProgressState, this, &ConversionRun::changeProgressState);
    connect(m_worker, qOverload<ErrorStatus>(&ConverterWorker::finished), this,
            qOverload<ErrorStatus>(&ConversionRun::finished));
    connect(m_worker, qOverload<>(&ConverterWorker::finished), this, qOverload<>(&ConversionRun::finished));
    connect(m_worker, &ConverterWorker::progressUpdate, this, &ConversionRun::progressUpdate);
}

WorkerConversionRun::~WorkerConversionRun()
{
    delete m_worker;
}
