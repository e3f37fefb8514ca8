// The line under an upload in the console: "Загружаю: N%" with a bar and "Отменить" while the bytes go,
// then "Сервер сохраняет файл…" without a way back, as the server may be storing the file by then.
#pragma once

#include "core/api.h"

#include <QWidget>

class DialogAction;
class TextLabel;

class UploadBar : public QWidget {
    Q_OBJECT
public:
    explicit UploadBar(QWidget* parent = nullptr);

    // Shows the bar at 0 for a new upload; `label` is the text before the percentage ("Загружаю: ",
    // "Загружаю пак… "). The handle is what "Отменить" stops.
    void start(UploadCancelHandle cancel, const QString& label = QStringLiteral("Загружаю: "));
    void setProgress(double fraction);
    // Hides the bar and forgets the handle.
    void finish();

    // The shown text, for a reader of the page and for tests.
    QString text() const;
    bool cancelShown() const;

    // What the line says at a fraction: the percentage, rounded, until the body is all but sent.
    static QString textAt(const QString& label, double fraction);

Q_SIGNALS:
    // "Отменить" was pressed; the upload ends in UploadCancelled.
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UploadCancelHandle m_cancel;
    QString m_label;
    double m_fraction = 0;
    TextLabel* m_text;
    DialogAction* m_cancelButton;
};
