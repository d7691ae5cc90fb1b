#pragma once

#include <QWidget>

#include "ui/reader/quran_page_style.h"

namespace nivora {

// Explains the colours of the ayah markers: a description, then one sample
// marker with its label per decision status. Keeps its colours whether or not
// the user colours the markers. Object names: "ayah-marker-legend" and
// "ayah-marker-legend-<status>" for the entries.
class AyahMarkerLegend : public QWidget {
    Q_OBJECT

public:
    explicit AyahMarkerLegend(const QuranPageStyle &style, QWidget *parent = nullptr);
};

} // namespace nivora
