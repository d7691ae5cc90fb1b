/*
 * Unpacks the gzipped JSON assets of the source tree into shared constant objects, loaded together
 * on first use and handed out by reference afterwards. The common data has to be read first,
 * because the Hafs text is decoded against its "hafs" entry.
 */
#include "services/reader/real_content.h"

#include <QByteArray>

#include "data/bytes/gzip.h"
#include "data/content/riwaya_text.h"
#include "engine/documents/plan_codec.h"
#include "support/test_paths.h"

namespace nivora::test {

namespace {

Json readGzipJson(const char *name)
{
    const std::string bytes = readFile(sourceDir() / "assets" / "quran" / name);
    const QByteArray text = gunzip(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return json::parse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), name);
}

RealContent load()
{
    RealContent content;
    content.common = std::make_shared<const QuranCommonData>(QuranCommonData::fromJson(readGzipJson("common.json.gz")));
    const Json hafs = readGzipJson("riwaya_hafs.json.gz");
    content.hafs = std::make_shared<const RiwayaData>(
        decodeRiwaya(content.common->riwaya("hafs"), hafs, static_cast<qint64>(hafs.at("ayahs").size())));
    content.baseline =
        std::make_shared<const BaselineDivision>(BaselineDivision::fromJson(readGzipJson("baseline_hafs.json.gz")));
    content.defaultPlan =
        std::make_shared<const NivoraPlan>(NivoraPlanCodec::fromJson(readGzipJson("default_plan_hafs.json.gz")));
    return content;
}

} // namespace

const RealContent &realContent()
{
    // Loading runs on the first call only; if it throws, the next call tries again.
    static const RealContent content = load();
    return content;
}

std::shared_ptr<const RiwayaData> hafsPrefix(int count)
{
    const RiwayaData &hafs = *realContent().hafs;
    // The verses are copied, so the shared text stays as it is. The range is not checked: count
    // must lie between 0 and the number of verses.
    std::vector<QuranAyah> ayahs(hafs.ayahs().begin(), hafs.ayahs().begin() + count);
    return std::make_shared<const RiwayaData>(std::move(ayahs), hafs.riwaya());
}

} // namespace nivora::test
