#pragma once

#include <vector>

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace nivora {

class AppController;
class SurahCard;

// The surahs section: a search field and one card per matching surah (its
// number, name, place of revelation, number of ayahs and first page in the
// narration in use). Activating a card opens the surah in the reader. The
// search text is the screen's only state.
class SurahIndexScreen : public QWidget {
    Q_OBJECT

public:
    explicit SurahIndexScreen(AppController &controller, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    // The surah numbers listed, in order.
    std::vector<int> listedSurahs() const;
    // The card of a surah (from 1), listed or not; none before the data load.
    QWidget *card(int surah) const;

private:
    void refresh();
    void rebuildCards();
    void applySearch();
    void open(int surah);
    void openNarrationSelection();

    AppController &m_controller;
    QString m_key;
    QLabel *m_title = nullptr;
    QToolButton *m_riwaya = nullptr;
    QPointer<QToolButton> m_menuButton;
    QLineEdit *m_search = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QLabel *m_loading = nullptr;
    QLabel *m_noMatch = nullptr;
    std::vector<SurahCard *> m_cards;
};

} // namespace nivora
