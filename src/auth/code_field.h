// The six-cell code input: painted cells under a see-through line edit that takes the typing. Only the
// ASCII digits 0–9 get in, however the text arrives (typing, pasting, dropping), and at most `length`.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;
class QVariantAnimation;

class CodeField : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCellWidth = 44;
    static constexpr double kCellHeight = 58;
    static constexpr double kCellMargin = 3;
    static constexpr double kCellRadius = 14;
    static constexpr double kBorderWidth = 1.8;

    explicit CodeField(std::function<void(const QString&)> onCompleted, int length = 6,
                       QWidget* parent = nullptr);

    QString code() const { return m_code; }
    int length() const { return m_length; }
    QLineEdit* input() const { return m_input; }
    // Empties the code and takes the focus again.
    void clear();
    // The digits the text holds, at most `length` of them.
    static QString digitsOf(const QString& text, int length);
    QRectF cellRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeText(const QString& text);
    QRectF rowRect() const;

    std::function<void(const QString&)> m_onCompleted;
    int m_length;
    QLineEdit* m_input;
    QString m_code;
    QVariantAnimation* m_newDigit; // the newest digit scaling in
    double m_newDigitScale = 1;
    bool m_shownOnce = false;
};
