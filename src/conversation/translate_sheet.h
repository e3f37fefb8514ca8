// Translating a message's text: the sheet asks the server's translation endpoint, shows the answer
// with the detected language, switches the target language and copies the translation. It tells the
// user that the text leaves the device for the translation service.
#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class DialogAction;
class QLabel;
class QStackedLayout;
class TextLabel;

struct TranslateLanguage {
    QString code;
    QString name;
};
// The chips, in order.
const QList<TranslateLanguage>& translateLanguages();
// The name of a code; the code itself when the table lacks it.
QString languageName(const QString& code);
// Cyrillic letters (а–я, ё) at least as many as Latin ones (a–z); a text with neither counts too.
bool looksRussian(const QString& text);

class TranslateSheet : public QWidget {
    Q_OBJECT
public:
    explicit TranslateSheet(QString text, QWidget* parent = nullptr);

    const QString& target() const { return m_to; }
    const std::optional<QString>& translation() const { return m_translation; }
    const std::optional<QString>& source() const { return m_source; }
    const std::optional<QString>& error() const { return m_error; }
    bool loading() const { return m_loading; }
    // The header's "source → target" line; empty while unknown or loading.
    QString directionText() const;
    // The text the box shows now (the translation, or the error).
    QString shownText() const;
    QWidget* chipFor(const QString& code) const;
    DialogAction* copyButton() const { return m_copy; }
    DialogAction* retryButton() const { return m_retry; }

    void choose(const QString& code);
    QCoro::Task<> load();

private:
    void buildView();
    void refresh();
    void copy();

    QString m_text;
    QString m_to;
    std::optional<QString> m_translation;
    std::optional<QString> m_source;
    std::optional<QString> m_error;
    bool m_loading = true;
    int m_request = 0;
    QString m_boxState;

    TextLabel* m_direction = nullptr;
    QStackedLayout* m_box = nullptr;
    QLabel* m_result = nullptr;
    TextLabel* m_errorText = nullptr;
    DialogAction* m_retry = nullptr;
    DialogAction* m_copy = nullptr;
    QList<QWidget*> m_chips;
};

// Completes when the sheet is closed.
QCoro::Task<> showTranslateSheet(QWidget* context, QString text);
