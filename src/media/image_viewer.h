// The full-screen picture viewer: pan and zoom over a black page, the local file when it is still there.
#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QGraphicsPixmapItem;
class QGraphicsScene;
class QGraphicsView;

class ImageViewer : public QWidget {
    Q_OBJECT
public:
    ImageViewer(QString address, std::optional<QString> localPath, QWidget* parent = nullptr);

    // The file the picture was read from (the local one or the downloaded copy); empty until then.
    QString source() const { return m_source; }
    bool failed() const { return m_failed; }
    bool loaded() const { return !m_source.isEmpty() && !m_failed; }
    QGraphicsView* view() const { return m_view; }
    void zoomBy(double factor);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> load();
    void fitPicture();

    QString m_address;
    std::optional<QString> m_localPath;
    QString m_source;
    bool m_failed = false;
    QGraphicsScene* m_scene;
    QGraphicsView* m_view;
    QGraphicsPixmapItem* m_item = nullptr;
    QWidget* m_close;
};

// Pushes the viewer over the context's navigator.
void openImageViewer(QWidget* context, const QString& address,
                     std::optional<QString> localPath = std::nullopt);
