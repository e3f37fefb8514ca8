// Signing in from a phone that is already signed in: the panel asks the server for a one-time QR sign-in,
// shows it as a picture and as a code to type, and polls every 2 s until the phone approves it.
#pragma once

#include <QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class AuthTextButton;
class QLabel;
class QStackedWidget;
class QTimer;
class QVariantAnimation;
class Spinner;
class TextLabel;

// The QR picture of a text on its white card, with round finder eyes in the accent colour and round
// modules; a new text cross-fades in.
class QrPicture : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPictureSize = 200;
    static constexpr double kQuietMargin = 10;
    static constexpr double kCardMargin = 12;
    static constexpr double kCardRadius = 22;
    static constexpr int kFadeMs = 300;
    static constexpr QRgb kModuleColor = 0xFF111318;

    explicit QrPicture(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // The picture of a text at a size in logical pixels (level L, the smallest version that holds it);
    // a null image when the text cannot be encoded.
    static QImage render(const QString& text, const QColor& eyeColor, double size, double pixelRatio);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_current;
    QImage m_previous;
    QString m_text;
    double m_fade = 1;
    QVariantAnimation* m_animation = nullptr;
};

class QrLoginPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 2000;
    // A QR sign-in older than this many whole seconds is replaced instead of polled.
    static constexpr int kMaxAgeSeconds = 110;
    static constexpr int kBoxHeight = 226;

    explicit QrLoginPanel(QWidget* parent = nullptr);

    // "loading", "pending", "scanned", "error" or another status the server sent.
    QString status() const { return m_status; }
    std::optional<QString> token() const { return m_token; }
    std::optional<QString> code() const { return m_code; }
    std::optional<QString> qr() const { return m_qr; }
    bool isDone() const { return m_done; }
    QTimer* pollTimer() const { return m_pollTimer; }
    QrPicture* picture() const { return m_picture; }
    AuthTextButton* retryButton() const { return m_retry; }
    QLabel* codeLabel() const { return m_codeLabel; }
    // What a person reads on the panel right now, top to bottom.
    QStringList visibleTexts() const;

    // The code as shown: four, a hyphen and four when it has exactly eight characters.
    static QString prettyCode(const QString& code);

    // Where the age of a QR sign-in is measured from (milliseconds); tests move it.
    void setClock(std::function<qint64()> clock);
    // Panels made afterwards poll scale times as often as every 2 s (1: real time).
    static void setTimeScaleForTests(double scale);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildBox();
    QWidget* buildErrorView();
    QWidget* buildSteps();
    QWidget* buildCodeBlock();
    void restyle();
    void showState();
    void setStatus(const QString& status);
    bool pageOpen() const;
    QCoro::Task<> start();
    QCoro::Task<> check();
    QCoro::Task<> takeApproval(QJsonObject reply);

    std::optional<QString> m_token;
    std::optional<QString> m_code;
    std::optional<QString> m_qr;
    QString m_status = QStringLiteral("loading");
    qint64 m_started = 0;
    bool m_done = false;
    bool m_starting = false; // a start is on its way: no second one, and no polls meanwhile
    std::function<qint64()> m_clock;
    QTimer* m_pollTimer;

    TextLabel* m_title;
    QStackedWidget* m_box;
    Spinner* m_spinner;
    QrPicture* m_picture;
    AuthTextButton* m_retry = nullptr;
    QWidget* m_scannedRow;
    QWidget* m_steps;
    QWidget* m_codeBlock;
    TextLabel* m_codeHint = nullptr;
    QLabel* m_codeLabel = nullptr;
};
