// The story text editor: a full-screen layer over the composer with style, font and colour choice and a
// live preview of the overlay; it answers {text, style, font, color} or nothing when left.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <optional>

class QTextEdit;
class QVariantAnimation;
class StoryOverlayView;
class QScrollArea;

class TextEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 200;
    static const QStringList& styleIds();
    static const QStringList& styleLabels();
    static const QStringList& fonts();
    static const QList<QRgb>& colours();
    // The label of a style id; "Обычный" for one not in the list.
    static QString styleLabel(const QString& style);
    // The next in the cycle; the first for one not in it.
    static QString nextStyle(const QString& style);
    static QString nextFont(const QString& font);

    // `initial`: the overlay being edited, or an empty map for a new text.
    explicit TextEditor(const QJsonObject& initial, QWidget* parent = nullptr);
    ~TextEditor() override;

    // Covers the parent and waits; the answer map, or nothing when the layer was left.
    static QCoro::Task<std::optional<QJsonObject>> run(QWidget* over, QJsonObject initial);

    QString text() const;
    QString style() const { return _style; }
    QString font() const { return _font; }
    QString color() const { return _color; }
    QTextEdit* input() const { return _c; }
    StoryOverlayView* preview() const { return m_preview; }
    QWidget* styleButton() const { return m_styleButton; }
    QWidget* fontButton() const { return m_fontButton; }
    QWidget* doneButton() const { return m_done; }
    // The colour circle of an index in the strip.
    QWidget* colourCircle(int index) const;
    // The circle that carries the thick border.
    int selectedColour() const;

    void _done();
    void cancel();

Q_SIGNALS:
    void finished(std::optional<QJsonObject> answer);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void buildView();
    void refreshPreview();
    void relayout();
    void applyInputFont();
    void finish(std::optional<QJsonObject> answer);

    QTextEdit* _c = nullptr;
    QString _style;
    QString _font;
    QString _color;
    bool m_finished = false;
    bool m_dying = false;

    QWidget* m_styleButton = nullptr;
    QWidget* m_fontButton = nullptr;
    QWidget* m_done = nullptr;
    QWidget* m_centre = nullptr;
    StoryOverlayView* m_preview = nullptr;
    QList<QWidget*> m_circles;
    QWidget* m_strip = nullptr;
    double m_barrier = 1;
    QVariantAnimation* m_fadeIn = nullptr;
};
