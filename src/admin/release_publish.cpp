/*
 * Shows the form that publishes a new build for a platform or, in text-only mode, edits the text
 * of the current one, and runs the request. build() creates the widgets once; redraw() copies the
 * file, the mandatory flag, the busy flag and the progress into them, so handlers change that
 * state first and then call it. publish() checks the fields, asks for confirmation when a file is
 * involved, and sends. m_cancel marks the publication in progress: uploadStopped() clears it, and
 * publish() and its progress callback compare it with their own copy to learn that they were
 * stopped.
 */
#include "admin/release_publish.h"

#include "admin/admin_common.h"
#include "admin/upload_bar.h"
#include "core/async.h"
#include "core/errors.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/file_pickers.h"
#include "ui/fonts.h"
#include "ui/icon_tile.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "ui/painting.h"
#include "ui/text_field.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/tiles.h"

#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <limits>

namespace {

constexpr int kPublishMaxWidth = 720;
constexpr Glyph kPublishUploadIcon = bold(icons::uploadSimple);
constexpr Glyph kPickedFileIcon = bold(icons::file);
const QString kNotesTemplate = QStringLiteral("Что нового:\n• \n\nИсправлено:\n• ");

// The notes say something once a line holds more than a bullet or one of the template's headings.
bool notesWritten(const QString& notes) {
    // These must stay equal to the headings in kNotesTemplate; otherwise the untouched template
    // would count as written notes.
    static const QStringList headings{QStringLiteral("Что нового:"), QStringLiteral("Исправлено:")};
    for (const QString& line : notes.split(QLatin1Char('\n'))) {
        QString text = line.trimmed();
        // Strips any run of bullets: "• - text" becomes "text", while a lone "•" becomes empty and
        // does not count. An ordinary line is enough to accept the notes.
        while (text.startsWith(QStringLiteral("•")) || text.startsWith(QLatin1Char('-')) ||
               text.startsWith(QLatin1Char('*')))
            text = text.mid(1).trimmed();
        if (!text.isEmpty() && !headings.contains(text)) return true;
    }
    return false;
}

// A key outside the table still gives a usable form, with the key as its label and "exe" as the
// extension. The result is a copy, so the screen does not depend on the table.
ReleasePlatform platformFor(const QString& key) {
    if (const ReleasePlatform* platform = releasePlatformOf(key)) return *platform;
    return {key, key, kUnknownPlatformIcon, QStringLiteral("exe")};
}

} // namespace

// The file card's face: the card colour, a hairline border until a file is picked and an accent one
// after, the upload or file icon, the name and the size or a path hint.
class ReleaseFileFace : public QWidget {
public:
    explicit ReleaseFileFace(QWidget* parent = nullptr)
        : QWidget(parent) {
        setObjectName(QStringLiteral("releaseFileCard"));
        auto* column = new QVBoxLayout(this);
        // The wide left margin leaves room for the glyph, which paintEvent() draws from x 16 to
        // 48.
        column->setContentsMargins(64, 16, 16, 16);
        column->setSpacing(2);
        m_name = new TextLabel(QString(), {.size = 15, .weight = 700, .maxLines = 1});
        m_name->setObjectName(QStringLiteral("releaseFileName"));
        m_line = new TextLabel(QString(), {.size = 12.5, .role = TextRole::Subtle, .maxLines = 1});
        m_line->setObjectName(QStringLiteral("releaseFileLine"));
        column->addWidget(m_name);
        column->addWidget(m_line);
    }
    // This name hides QWidget::show() for callers that hold this type; it sets the contents, not
    // the visibility.
    void show(const QString& name, const QString& line, bool picked) {
        m_name->setText(name);
        m_line->setText(line);
        m_picked = picked;
        update();
    }
    bool picked() const { return m_picked; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half of the 1.5 pen width, so the border is not cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        p.setPen(QPen(m_picked ? accentColor() : hairline(), 1.5));
        p.setBrush(cardColor());
        p.drawRoundedRect(box, 18, 18);
        paintGlyph(p, QRectF(16, 0, 32, height()), m_picked ? kPickedFileIcon : kPublishUploadIcon,
                   accentColor(), 26);
    }

private:
    TextLabel* m_name;
    TextLabel* m_line;
    bool m_picked = false;
};

// Raises the last part only, with no carry: "1.0.9" becomes "1.0.10". When that part is not a
// whole number, as in "1.0.1-beta", the version is returned as it was for the admin to edit.
QString nextReleaseVersion(const QString& current) {
    if (current.isEmpty()) return QStringLiteral("1.0.0");
    QStringList parts = current.split(QLatin1Char('.'));
    const std::optional<qint64> last = admin::parseWhole(parts.last());
    if (!last) return current;
    parts.last() = QString::number(*last + 1);
    return parts.join(QLatin1Char('.'));
}

ReleasePublishScreen::ReleasePublishScreen(QString platform, QJsonObject entry, bool textOnly,
                                           QWidget* parent)
    : SectionPage(textOnly ? QStringLiteral("Текст обновления") : QStringLiteral("Новая версия"), parent)
    , m_platform(platformFor(platform))
    , m_entry{std::move(entry)}
    , m_textOnly(textOnly)
    , m_mandatory(m_entry.mandatory()) {
    setObjectName(QStringLiteral("releasePublishScreen"));
    // The order matters: redraw() writes to widgets that build() creates. The initial m_mandatory
    // is read from m_entry, so the class must declare m_entry before it.
    build();
    redraw();
}

// Leaving the page asks a running request to stop. publish() then finds its pointer to the page
// null and touches nothing.
ReleasePublishScreen::~ReleasePublishScreen() {
    if (m_cancel) m_cancel->cancel();
}

// Text-only mode keeps the current version because it describes the build already out; otherwise
// the next one is suggested.
QString ReleasePublishScreen::nextVersion() const {
    const QString current = m_entry.version();
    if (current.isEmpty()) return QStringLiteral("1.0.0");
    return m_textOnly ? current : nextReleaseVersion(current);
}

void ReleasePublishScreen::build() {
    auto* form = new QWidget;
    form->setMaximumWidth(kPublishMaxWidth);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    // Centred once it reaches its widest: the side stretches take what the form leaves.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // With 1000 parts against 1 on each side the form takes nearly all the width, until its
    // maximum of 720 passes the rest to the stretches.
    centred->addWidget(form, 1000);
    centred->addStretch(1);
    this->column()->addLayout(centred);

    auto* head = new ListRow;
    head->setObjectName(QStringLiteral("releaseHead"));
    head->setLeading(IconPlate{.icon = m_platform.icon});
    head->setTitle(m_platform.label);
    // A build below 1 means nothing has been published yet, and the header says so instead of
    // naming a version.
    const qint64 current = currentBuild();
    head->setSubtitle(current < 1 ? QStringLiteral("Первая версия")
                                  : QStringLiteral("Сейчас: ") + m_entry.version() +
                                        QStringLiteral(" · сборка ") + QString::number(current));
    column->addWidget(head);

    QPointer<ReleasePublishScreen> self(this);
    // Text-only mode has no file card, so m_fileFace is not created there; redraw() tests it
    // before use.
    if (!m_textOnly) {
        column->addSpacing(8);
        column->addWidget(new SectionLabel(QStringLiteral("Файл")));
        column->addSpacing(6);
        m_fileFace = new ReleaseFileFace;
        m_fileCard = new Pressable(
            m_fileFace,
            [self] {
                // Taps are ignored while a publication runs, so the chosen file cannot change
                // under it.
                if (!self || self->m_busy) return;
                fireAndForget([self]() -> QCoro::Task<> {
                    if (self) co_await self->pick();
                });
            },
            0.96);
        m_fileCard->setCursor(Qt::PointingHandCursor);
        column->addWidget(m_fileCard);
    }

    column->addSpacing(14);
    column->addWidget(new SectionLabel(QStringLiteral("Версия")));
    column->addSpacing(6);
    auto* numbers = new QHBoxLayout;
    numbers->setSpacing(10);
    m_version = new AppTextField(QStringLiteral("Версия, например 1.0.1"),
                                 {.prefixIcon = bold(icons::slidersHorizontal)});
    m_version->setObjectName(QStringLiteral("releaseVersion"));
    m_version->setText(nextVersion());
    numbers->addWidget(m_version, 3);
    m_build = new AppTextField(QStringLiteral("Сборка"),
                               {.prefixIcon = bold(icons::stack), .keyboard = KeyboardKind::Number});
    m_build->setObjectName(QStringLiteral("releaseBuild"));
    // Suggests the next build but never less than 11: a current build of 0 or 10 gives 11, and 12
    // gives 13. Text-only mode shows the current number.
    m_build->setText(QString::number(m_textOnly ? current : std::max<qint64>(current + 1, 11)));
    // The text belongs to the existing build, so its number is fixed here. publish() still reads
    // it from this field.
    if (m_textOnly) {
        m_build->setEnabled(false);
        auto* faded = new QGraphicsOpacityEffect(m_build);
        faded->setOpacity(0.5);
        // The field takes ownership of the effect; disabling it and fading it are separate steps.
        m_build->setGraphicsEffect(faded);
    }
    numbers->addWidget(m_build, 2);
    column->addLayout(numbers);

    column->addSpacing(14);
    column->addWidget(new SectionLabel(QStringLiteral("Что изменилось")));
    column->addSpacing(6);
    m_notes = new AppTextField(QStringLiteral("Что нового, что исправлено…"),
                               {.maxLines = 10, .maxLength = 4000, .keyboard = KeyboardKind::Multiline});
    m_notes->setObjectName(QStringLiteral("releaseNotesField"));
    m_notes->setText(m_textOnly ? m_entry.notes() : kNotesTemplate);
    column->addWidget(m_notes);

    column->addSpacing(14);
    // m_mandatory is the value that counts: the handler stores the choice, and redraw() sets the
    // switch from it.
    m_mandatorySwitch = new SwitchTile(fill(icons::warning), QStringLiteral("Обязательное обновление"),
                                       QStringLiteral("окно без кнопки «Позже» — для важных исправлений"),
                                       m_mandatory, [self](bool value) {
                                           if (!self) return;
                                           self->m_mandatory = value;
                                           self->redraw();
                                       });
    m_mandatorySwitch->setObjectName(QStringLiteral("releaseMandatorySwitch"));
    column->addWidget(new SectionCard({m_mandatorySwitch}));

    column->addSpacing(16);
    m_bar = new UploadBar;
    m_bar->setObjectName(QStringLiteral("releaseUploadBar"));
    // The bar only reports the cancel; uploadStopped() brings the form back to editing.
    connect(m_bar, &UploadBar::cancelled, this, &ReleasePublishScreen::uploadStopped);
    column->addWidget(m_bar);
    column->addSpacing(12);

    m_publish = new PrimaryButton(
        m_textOnly ? QStringLiteral("Сохранить текст") : QStringLiteral("Выложить обновление"), [self] {
            if (!self || self->m_busy) return;
            fireAndForget([self]() -> QCoro::Task<> {
                if (self) co_await self->publish();
            });
        });
    m_publish->setIcon(m_textOnly ? bold(icons::check) : kPublishUploadIcon);
    m_publish->setObjectName(QStringLiteral("releasePublishButton"));
    column->addWidget(m_publish);
    // The room below keeps the button above the message bar that tells the form's errors.
    column->addSpacing(admin::toastClearance());
}

// Can be called at any time after build(), and as often as progress arrives, since it only copies
// state into the widgets.
void ReleasePublishScreen::redraw() {
    if (m_fileFace) {
        const QString hint = m_platform.key == QLatin1String("android")
                                 ? QStringLiteral("C:\\quorvane\\dist\\Quorvane.apk")
                                 : QStringLiteral("C:\\quorvane\\dist\\Quorvane-Setup.exe");
        if (m_file)
            m_fileFace->show(m_file->name, releaseSize(m_file->size), true);
        else
            m_fileFace->show(QStringLiteral("Выбрать .") + m_platform.extension, hint, false);
    }
    m_mandatorySwitch->setValue(m_mandatory);
    m_publish->setLoading(m_busy);
    // A progress value, even 0, shows the bar; no value finishes it. Resetting m_progress is
    // therefore enough to put the bar away.
    if (m_progress) {
        if (m_bar->isHidden()) m_bar->show();
        m_bar->setProgress(*m_progress);
    } else {
        m_bar->finish();
    }
}

QCoro::Task<> ReleasePublishScreen::pick() {
    QPointer<ReleasePublishScreen> self(this);
    const QStringList extensions{m_platform.extension};
    auto picked = co_await attempt(FilePickers::instance().pickFileOfTypes(this, extensions));
    if (!self) co_return;
    if (!picked) {
        toast(this, QStringLiteral("Не удалось выбрать файл"), true);
        co_return;
    }
    const std::optional<QString> path = picked.take();
    // No path means the picker was closed without a choice; a file picked earlier stays selected.
    if (!path) co_return;
    const QFileInfo info(*path);
    const QString extension = m_platform.extension;
    // The name is checked again after the picker. Lower-casing it accepts "Setup.EXE", and the
    // added dot refuses a name that merely ends in the letters "exe".
    if (!info.fileName().toLower().endsWith(QLatin1Char('.') + extension)) {
        toast(this, QStringLiteral("Нужен файл .") + extension, true);
        co_return;
    }
    // The size is taken now for display only; the request gets the path and the name.
    m_file = Installer{info.fileName(), *path, info.size()};
    redraw();
}

// Names the build twice: as the limit below which clients are offered the update, and as the
// number the installer itself must carry. For build 12, everyone on 11 or lower is offered it.
QString ReleasePublishScreen::confirmBody(qint64 build) const {
    const QString number = QString::number(build);
    return QStringLiteral("У всех, у кого стоит сборка ниже ") + number +
           QStringLiteral(", появится «Доступно обновление»") +
           (m_mandatory ? QStringLiteral(" — без кнопки «Позже»") : QString()) + QStringLiteral(".\n\n") +
           QStringLiteral("Проверь, что выбранный установщик собран с номером сборки ") + number +
           QStringLiteral(", иначе обновление будет предлагаться снова и снова.");
}

// Checks run from the cheapest up and stop at the first failure, which is shown at the button;
// nothing is marked busy until all have passed and the admin has agreed.
QCoro::Task<> ReleasePublishScreen::publish() {
    if (m_busy) co_return;
    QPointer<ReleasePublishScreen> self(this);
    const std::optional<qint64> build = admin::parseWhole(m_build->text());
    const QString version = m_version->text().trimmed();
    if (version.isEmpty()) {
        admin::formError(scrollArea(), m_publish, QStringLiteral("Напиши версию, например 1.0.1"));
        co_return;
    }
    // The request carries a 32-bit build: a larger one would arrive as another number.
    if (!build || *build < 1 || *build > std::numeric_limits<int>::max()) {
        admin::formError(scrollArea(), m_publish, QStringLiteral("Сборка — целое число"));
        co_return;
    }
    if (!notesWritten(m_notes->text())) {
        admin::formError(scrollArea(), m_publish, QStringLiteral("Напиши, что нового в этой версии"));
        co_return;
    }
    if (!m_textOnly) {
        if (!m_file) {
            admin::formError(scrollArea(), m_publish, QStringLiteral("Выбери файл"));
            co_return;
        }
        // A new file needs a higher build: with 10 published, 10 is refused and 11 accepted.
        // Text-only mode skips this test because it reuses the current number.
        if (*build <= currentBuild()) {
            admin::formError(scrollArea(), m_publish,
                             QStringLiteral("Сборка должна быть больше ") + QString::number(currentBuild()));
            co_return;
        }
        const QString title = QStringLiteral("Выложить ") + version + QStringLiteral(" (сборка ") +
                              QString::number(*build) + QStringLiteral(")?");
        const QString action = QStringLiteral("Выложить");
        QString body = confirmBody(*build);
        // Qt treats a line separator as a break inside the same paragraph, so the body keeps its
        // line breaks without being split into paragraphs.
        body.replace(QLatin1Char('\n'), QChar::LineSeparator);
        // The version and the build were read before this wait, so the values sent are the ones
        // the dialog named.
        const bool agreed = co_await confirm(this, action, title, body);
        if (!self || !agreed) co_return;
    }

    // A new token for each publication. It carries the cancel request and also serves as the
    // publication's identity, so it must not be reused for a retry.
    auto cancel = std::make_shared<ApiUploadCancel>();
    m_cancel = cancel;
    m_busy = true;
    // Text-only mode starts without a progress value, so the bar stays away unless the request
    // reports progress.
    if (m_textOnly) {
        m_progress.reset();
    } else {
        m_progress = 0.0;
        m_bar->start(cancel);
    }
    redraw();

    Api::Release release;
    release.platform = m_platform.key;
    release.version = version;
    // The range check above ensures that the cast does not change the number.
    release.build = int(*build);
    release.notes = m_notes->text().trimmed();
    release.mandatory = m_mandatory;
    if (!m_textOnly) {
        release.path = m_file->path;
        release.filename = m_file->name;
    }
    release.onProgress = [self, cancel](double fraction) {
        // A report that arrives after a stop, or after a newer publication has begun, no longer
        // matches the token and is dropped; otherwise it would bring the bar back on a form being
        // edited.
        if (!self || self->m_cancel != cancel) return;
        // In text-only mode the bar was never started, so the first report starts it before the
        // progress is drawn.
        if (!self->m_progress && self->m_bar->isHidden()) self->m_bar->start(cancel);
        self->m_progress = fraction;
        self->redraw();
    };
    release.cancel = cancel;

    const Outcome<QJsonObject> outcome = co_await attempt(Api::adminPublishRelease(release));
    // Left, or stopped with "Отменить" (the page went back to editing then): nothing more to do here.
    if (!self || m_cancel != cancel) co_return;
    // Cleared before the page is closed, so the destructor has nothing left to cancel and a late
    // stop is ignored.
    m_cancel.reset();
    if (outcome) {
        toast(this, m_textOnly ? QStringLiteral("Текст обновлён") : QStringLiteral("Обновление выложено 🚀"));
        if (Navigator* nav = Navigator::of(this)) {
            nav->pop(true);
            // The page leaves while still busy, so the button takes no second tap on the way out.
            co_return;
        }
    } else {
        admin::formError(scrollArea(), m_publish, outcome.error());
    }
    // Reached after a failure, or after a success with no navigator to go back with. The fields
    // and the file are kept, so a failed attempt can be repeated at once.
    m_busy = false;
    m_progress.reset();
    redraw();
}

// "Отменить" takes effect at once, whatever the upload is doing (the release read before it included):
// the publication that was running no longer touches the page and ends without sending its file.
void ReleasePublishScreen::uploadStopped() {
    // The token must already be marked as requested when the signal arrives. With no publication
    // running, or one that was not asked to stop, the signal changes nothing.
    if (!m_cancel || !m_cancel->requested()) return;
    // Once this is cleared, publish() sees another token when its wait ends and returns without
    // showing an error or closing the page.
    m_cancel.reset();
    m_busy = false;
    m_progress.reset();
    redraw();
    toast(this, QStringLiteral("Загрузка отменена"));
}
