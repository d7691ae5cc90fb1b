#pragma once

#include <optional>

#include <QString>
#include <QStringView>

namespace nivora {

enum class NumeralSystem { arabic, indian };

inline QString numeralSystemName(NumeralSystem system)
{
    switch (system) {
    case NumeralSystem::arabic:
        return QStringLiteral("arabic");
    case NumeralSystem::indian:
        return QStringLiteral("indian");
    }
    return {};
}

inline std::optional<NumeralSystem> numeralSystemFromName(QStringView name)
{
    if (name == u"arabic")
        return NumeralSystem::arabic;
    if (name == u"indian")
        return NumeralSystem::indian;
    return std::nullopt;
}

} // namespace nivora
