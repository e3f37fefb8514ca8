// Renders every shared control in the light and the dark theme into review pictures
// (build/screens/gallery_*.png) and checks that each page shows its texts whole, with nothing cut off
// or lying on top of something else.
#include "kit_fixtures.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/customization.h"
#include "ui/icons.h"
#include "ui/ui.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

using namespace kit;

namespace {

// Installs the layout on the given widget and returns that same widget, so vbox() can fetch it
// later. The widget must not have a layout yet, because Qt refuses to install a second one.
QWidget* column(QWidget* parent, int spacing = 12, QMargins margins = {20, 20, 20, 20}) {
    auto* box = new QVBoxLayout(parent);
    box->setContentsMargins(margins);
    box->setSpacing(spacing);
    return parent;
}

// The cast is unchecked, so pass only widgets whose layout is a QVBoxLayout, as column() makes it.
QVBoxLayout* vbox(QWidget* w) {
    return static_cast<QVBoxLayout*>(w->layout());
}

// Puts the items into a new holder, which becomes their parent; the holder itself has no parent
// until the caller adds it to a layout. The alignment stops items from being stretched to the
// row's height, so avatars of 40, 72 and 96 stay centred on one line, and the final stretch takes
// the spare width.
QWidget* row(const QList<QWidget*>& items, int spacing = 12,
             Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* holder = new QWidget;
    auto* box = new QHBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    for (QWidget* item : items)
        box->addWidget(item, 0, align);
    box->addStretch(1);
    return holder;
}

// A choice card for the strips: a rounded tile with a label.
class ChoiceCard : public Pressable {
public:
    ChoiceCard(const QString& text, bool selected)
        : m_text(text)
        , m_selected(selected) {
        setTapAction([] {});
        setPressScale(0.96);
        setAccessibleName(text);
    }
    // Measures with the same font that paintEvent() uses, so the hint follows the drawn text. The
    // width is rounded up before 40 is added, leaving about 20 on each side: a text 71.2 wide
    // gives 72 + 40 = 112. The height equals the 64 passed to the strips in states().
    QSize sizeHint() const override {
        return QSize(int(std::ceil(textWidth(m_text, uiFont(14, 700)))) + 40, 64);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = accentColor();
        BoxDecoration d;
        d.corners = Corners::all(18);
        // The selected card is marked twice, by a translucent accent fill with a border and by
        // accent-coloured text. Colours are read at paint time, so the card follows the theme that
        // is current when it is drawn.
        d.fill = {m_selected ? withAlpha(accent, 0.16) : cardColor()};
        if (m_selected) {
            d.borderColor = accent;
            d.borderWidth = 2;
        }
        paintBox(p, QRectF(rect()), d);
        p.setFont(uiFont(14, 700));
        p.setPen(m_selected ? accent : Theme::current().onSurface);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    bool m_selected;
};

// Draws a picture in code, so the avatar test needs no image file of its own. The file name in the
// temp folder is fixed, which means a later run overwrites the earlier picture.
QString makePicture() {
    const QString path =
        QStandardPaths::writableLocation(QStandardPaths::TempLocation) + "/avatar_picture.png";
    // A new QImage holds uninitialised pixels. The gradient fill below covers the whole rectangle
    // with opaque colour, so it has to come before the shapes.
    QImage image(640, 480, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 480);
    sky.setColorAt(0, QColor(0xFD, 0xBA, 0x74));
    sky.setColorAt(1, QColor(0xF4, 0x72, 0xB6));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xF7, 0xED));
    p.drawEllipse(QPointF(320, 200), 70, 70);
    p.setBrush(QColor(0x7C, 0x3A, 0xED));
    // The centre lies below the image on purpose of the shape: the ellipse spans y from 360 to 760
    // and the image ends at 480, so only its top 120 pixels are seen.
    p.drawEllipse(QPointF(320, 560), 220, 200);
    // The painter must let go of the image before it is written to disk.
    p.end();
    image.save(path);
    return path;
}

} // namespace

// Each test slot has a _data partner and so runs once per theme. A run sets the theme, builds a
// page on the stack, shows it, calls check() and then save(). Widgets made with new get a parent
// when they enter an installed layout, so the page deletes them when the slot returns.
class GalleryTest : public QObject {
    Q_OBJECT
private:
    // Faults gathered by check() during the current run. They are only reported in cleanup(), so a
    // page with layout faults still gets its picture saved.
    QStringList m_faults;

    // Call this after showAt(), since it reads real geometry and visibility. The skip list only
    // reaches layoutFaults(); cutShadows() still looks at every halo on the page.
    void check(QWidget* page, const QString& name, const QList<const QWidget*>& skip = {}) {
        const QStringList faults = layoutFaults(page, skip) + cutShadows(page);
        for (const QString& f : faults)
            m_faults << name + ": " + f;
    }

    // The theme given here must be the one in use, because it names the file while the background
    // colour comes from Theme::current(): "avatars" in the dark theme becomes
    // gallery_avatars_dark. A failed QVERIFY leaves only this helper, so the calling slot goes on,
    // although the run is already marked as failed.
    void save(QWidget* page, const QString& name, Brightness b) {
        const QString path = testsupport::saveScreen(page, "gallery_" + name + "_" + themeName(b));
        QVERIFY(QFile::exists(path));
        // Something is drawn on the background.
        QVERIFY(pixelsUnlike(page->grab().toImage(), Theme::current().background) > 1000);
    }

private Q_SLOTS:
    // Qt Test calls this once, before the first slot. The state is replaced first and changed
    // afterwards, since settings made on the earlier state would not carry over to the new one.
    void initTestCase() {
        testsupport::resetStores();
        AppState& s = AppState::resetForTests();
        s.setChatSettings({.animations = false}); // pictures of the final state, not of an entrance half-way
        testsupport::applyPremium(true);
        const QString picture = makePicture();
        // Both fetchers ignore the requested path and answer with the generated picture, the first
        // as a coroutine and the second directly. That is how the avatar's "/media/ava.png" gets
        // an image without such a file existing.
        setMediaFileFetcher([picture](QString) -> QCoro::Task<std::optional<QString>> { co_return picture; },
                            [picture](const QString&) { return std::optional<QString>(picture); });
    }

    // Runs after every data row. The exchange empties the list before the check can return early,
    // so faults of one page are not reported again for the next.
    void cleanup() {
        const QStringList faults = std::exchange(m_faults, {});
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // The theme travels as an int, a type QFETCH can handle without registration, and each slot
    // casts it back to Brightness.
    void themes_data() {
        QTest::addColumn<int>("brightness");
        QTest::newRow("light") << int(Brightness::Light);
        QTest::newRow("dark") << int(Brightness::Dark);
    }

    void avatarsAndBadges_data() { themes_data(); }
    void avatarsAndBadges() {
        QFETCH(int, brightness);
        const auto b = Brightness(brightness);
        useTheme(b);
        Page page;
        column(&page, 18);
        auto* box = vbox(&page);
        box->addWidget(new SectionLabel("Аватары"));
        // The names cover awkward input: outer spaces with a lower-case letter, an empty string
        // and a leading emoji. Keep the avatar with the picture last, because the check near the
        // end of this slot reads avatars.last().
        QList<QWidget*> avatars = {
            new Avatar("Анна Смирнова", 56),
            new Avatar("  мария ", 56, Avatar::Options{.online = true}),
            new Avatar("", 56),
            new Avatar("🦊 Лис", 56),
            new Avatar("Группа", 56, Avatar::Options{.cornerRadius = 18, .online = true}),
            new Avatar("Кот", 56, Avatar::Options{.icon = bold(icons::user), .accent = true}),
            new Avatar("Фото", 56, Avatar::Options{.picture = QString("/media/ava.png"), .online = true}),
        };
        box->addWidget(row(avatars, 14));
        box->addWidget(row({new Avatar("Ёлка", 40), new Avatar("Борис", 72, Avatar::Options{.online = true}),
                            new Avatar("Вера", 96, Avatar::Options{.cornerRadius = 30})},
                           14));
        box->addWidget(new SectionLabel("Имена и значки"));
        // The name rows get a container of their own, so the searches below find just these. The
        // long name has to stay last, as the elision check picks it by position.
        auto* names = new QWidget;
        column(names, 8, {14, 4, 14, 4});
        vbox(names)->addWidget(new NameBadges("Анна Смирнова", {.verified = true, .premium = true}));
        vbox(names)->addWidget(new NameBadges("Погода", {.verified = true, .bot = true}));
        vbox(names)->addWidget(new NameBadges("Мария", {.premium = true, .emojiStatus = "🔥"}));
        vbox(names)->addWidget(new NameBadges(
            "Очень длинное имя, которое не помещается в одну строку списка",
            {.verified = true, .premium = true, .style = TextLook{.size = 15, .weight = 600}}));
        box->addWidget(names);
        box->addWidget(new SectionLabel("Счётчики"));
        // The values run from zero to four digits, with 999 and 1000 side by side to show the step
        // from three digits to four.
        box->addWidget(row({new CountBadge(0), new CountBadge(1), new CountBadge(7), new CountBadge(42),
                            new CountBadge(999), new CountBadge(1000), new CountBadge(12, true)},
                           10));
        box->addStretch(1);
        showAt(&page, 460, 620);
        testsupport::stillFrame(&page);
        check(&page, "avatars");
        // Elision depends on the width a row was given, so it can only be asked after the page is
        // shown. The test works both ways: the short names must be whole, and the long one must
        // really be shortened.
        for (auto* n : names->findChildren<NameBadges*>())
            if (!n->name().startsWith("Очень")) QVERIFY2(!n->nameElided(), qPrintable(n->name()));
        QVERIFY(names->findChildren<NameBadges*>().last()->nameElided());
        // The picture may arrive through the event loop, so this waits for it. Waiting before
        // save() also puts the loaded picture into the screenshot instead of the fallback.
        QTRY_VERIFY(static_cast<Avatar*>(avatars.last())->showsPicture());
        save(&page, "avatars", b);
    }

    void settingsRows_data() { themes_data(); }
    void settingsRows() {
        QFETCH(int, brightness);
        const auto b = Brightness(brightness);
        useTheme(b);
        Page page;
        column(&page, 0, {16, 16, 16, 16});
        auto* box = vbox(&page);
        box->addWidget(new SectionLabel("Аккаунт"));
        bool notify = true;
        auto* sw = new SwitchTile(bold(icons::bell), "Уведомления", "Звук и всплывающие окна", notify, {});
        box->addWidget(new SectionCard({
            new SettingsTile(bold(icons::user), "Профиль", {.subtitle = "Имя, фото, о себе", .onTap = [] {}}),
            new SettingsTile(bold(icons::lock), "Конфиденциальность", {.onTap = [] {}}),
            sw,
            new SwitchTile(bold(icons::moon), "Экономия энергии", "", false, [](bool) {}),
            new InfoTile(bold(icons::at), "@anna_smirnova", "Имя пользователя", [] {}),
        }));
        box->addSpacing(18);
        box->addWidget(new SectionLabel("Оформление"));
        auto* badge = new CountBadge(3);
        box->addWidget(new SectionCard({
            new SettingsTile(bold(icons::palette), "Тема и цвета",
                             {.subtitle = "Акцент, палитра, пузыри сообщений, шрифт и значки приложения — "
                                          "всё настраивается здесь",
                              .onTap = [] {}}),
            new SettingsTile(bold(icons::crown), "Подарки", {.trailing = badge, .onTap = [] {}}),
            new SettingsTile(bold(icons::signOut), "Выйти", {.onTap = [] {}, .danger = true}),
        }));
        box->addSpacing(18);
        box->addWidget(new SectionLabel("Действия"));
        box->addWidget(new SectionCard({
            new SheetItem(bold(icons::copy), "Копировать", [] {}),
            new SheetItem(
                bold(icons::shareNetwork), "Поделиться", [] {}, false, "Отправить ссылку в другой чат"),
            new SheetItem(
                bold(icons::trash), "Удалить", [] {}, true),
        }));
        box->addStretch(1);
        showAt(&page, 420, 900);
        check(&page, "settings");
        // Looks through the whole page, so a row added to any card is covered too. The long
        // subtitle about the app's look therefore has to wrap at this width rather than be
        // shortened.
        for (auto* r : page.findChildren<ListRow*>())
            QVERIFY2(!r->titleElided(), qPrintable(r->title()));
        for (auto* l : page.findChildren<TextLabel*>())
            QVERIFY2(!l->isElided(), qPrintable(l->text()));
        // The first card holds five rows, and a divider belongs between neighbours only, which
        // makes four. Adding a row to that card changes this number.
        QCOMPARE(page.findChildren<SectionCard*>().first()->dividerRects().size(), 4);
        save(&page, "settings", b);
    }

    void buttonsAndFields_data() { themes_data(); }
    void buttonsAndFields() {
        QFETCH(int, brightness);
        const auto b = Brightness(brightness);
        useTheme(b);
        Page page;
        column(&page, 14, {24, 20, 24, 24});
        auto* box = vbox(&page);
        box->addWidget(new SectionLabel("Кнопки"));
        box->addWidget(new PrimaryButton("Войти", [] {}));
        auto* withIcon = new PrimaryButton("Далее", [] {});
        withIcon->setIcon(bold(icons::arrowRight));
        box->addWidget(withIcon);
        auto* loading = new PrimaryButton("Сохранить", [] {});
        loading->setLoading(true);
        box->addWidget(loading);
        box->addWidget(new PrimaryButton("Недоступно"));
        auto* gold = new PrimaryButton("Купить Premium", [] {});
        gold->setIcon(fill(icons::star));
        gold->setGradient(QList<QColor>{QColor(0xF5, 0x9E, 0x0B), QColor(0xF9, 0x73, 0x16)});
        box->addWidget(gold);
        box->addSpacing(4);
        auto* actions = new QWidget;
        auto* actionRow = new QHBoxLayout(actions);
        actionRow->setContentsMargins(20, 20, 20, 10); // room for the primary action's shadow
        const QList<ProfileAction*> profileActions = {
            new ProfileAction(bold(icons::chatCircleDots), "Написать", [] {}, {.primary = true}),
            new ProfileAction(bold(icons::phone), "Позвонить", [] {}),
            new ProfileAction(bold(icons::bell), "Звук", [] {}, {.color = QColor(0xF9, 0x73, 0x16)}),
            new ProfileAction(bold(icons::trash), "Удалить", [] {}, {.danger = true}),
            new ProfileAction(bold(icons::shareNetwork), "Поделиться", [] {}, {.showLabel = false}),
        };
        // Equal stretch gives the actions cells of equal width. Top alignment keeps the last one,
        // which has no label, in line with the others instead of centring it in the taller row.
        for (ProfileAction* action : profileActions)
            actionRow->addWidget(action, 1, Qt::AlignTop);
        box->addWidget(actions);
        box->addSpacing(4);
        box->addWidget(new SectionLabel("Поля"));
        box->addWidget(new AppTextField("Почта или логин", {.prefixIcon = bold(icons::at)}));
        // The eye button needs the field and the field takes the button as its suffix, so the
        // pointer is declared first and captured by reference. It is set before anything can be
        // clicked, and the button may only be used while this function's local variable is alive.
        AppTextField* password = nullptr;
        auto* eye =
            new IconButton(bold(icons::eye), [&password] { password->setObscure(!password->isObscure()); });
        password =
            new AppTextField("Пароль", {.prefixIcon = bold(icons::lock), .obscure = true, .suffix = eye});
        password->setText("secret42");
        box->addWidget(password);
        auto* username = new AppTextField("юзернейм", {.prefixText = "@"});
        username->setText("anna");
        box->addWidget(username);
        auto* about = new AppTextField("О себе", {.maxLines = 3});
        about->setText("Люблю горы, кофе и хорошие книги. Пишу о путешествиях и иногда о коде.");
        box->addWidget(about);
        auto* focused = new AppTextField("Поиск", {.prefixIcon = bold(icons::magnifyingGlass)});
        box->addWidget(focused);
        box->addStretch(1);
        showAt(&page, 440, 1060);
        // Focus is requested once the page is visible and then awaited, because the window system
        // may activate the window later. The saved picture thus shows one field in its focused
        // look.
        focused->editor()->setFocus();
        QTRY_VERIFY(focused->editorHasFocus());
        // The long text must make the three-line field taller than a single-line editor; equal
        // heights would mean that it did not grow.
        QVERIFY(about->textEdit()->height() > focused->editor()->height());
        check(&page, "buttons");
        save(&page, "buttons", b);
    }

    void iconStyles_data() { themes_data(); }
    void iconStyles() {
        QFETCH(int, brightness);
        const auto b = Brightness(brightness);
        useTheme(b);
        Page page;
        auto* grid = new QGridLayout(&page);
        grid->setContentsMargins(20, 20, 20, 20);
        grid->setHorizontalSpacing(14);
        grid->setVerticalSpacing(18);
        // The list shares its name with the icons namespace. That works because a name before ::
        // is looked up only among namespaces and types, so icons::trash further down still means
        // the glyph, while icons[0] means the list.
        const QList<Glyph> icons = {
            bold(icons::bell),  bold(icons::lock),    bold(icons::phone), bold(icons::arrowCounterClockwise),
            fill(icons::crown), bold(icons::palette), bold(icons::globe), bold(icons::clock)};
        int r = 0;
        for (const Opt& style : iconStyleOptions) {
            auto* label =
                new TextLabel(style.title, TextLook{.size = 13, .weight = 700, .role = TextRole::Subtle});
            grid->addWidget(label, r, 0, Qt::AlignVCenter);
            int c = 1;
            for (const Glyph& icon : icons)
                grid->addWidget(new IconTile({.icon = icon, .size = 38, .styleId = style.id}), r, c++);
            grid->addWidget(
                new IconTile({.icon = bold(icons::trash), .size = 38, .danger = true, .styleId = style.id}),
                r, c++);
            grid->addWidget(new IconTile({.icon = icons[0], .size = 26, .styleId = style.id}), r, c++,
                            Qt::AlignCenter);
            ++r;
        }
        // Column 0 holds the style's title, 1 to 8 the icons, 9 the danger tile and 10 the small
        // one. Stretching the unused column 12 sends spare width to the right and keeps the tiles
        // together.
        grid->setColumnStretch(12, 1);
        // Each style takes a 38 tile plus the 18 row spacing, which is 56, and 20 is added for the
        // top and bottom margins. Five styles, for example, would give 20 + 280 + 20 = 320.
        showAt(&page, 700, 20 + r * 56 + 20);
        check(&page, "icons");
        save(&page, "icons", b);
    }

    void states_data() { themes_data(); }
    void states() {
        QFETCH(int, brightness);
        const auto b = Brightness(brightness);
        useTheme(b);
        Page page;
        auto* grid = new QGridLayout(&page);
        grid->setContentsMargins(16, 16, 16, 16);
        grid->setSpacing(16);
        // Wraps content in a card that starts without rows, by adding it straight to the card's
        // layout. A minimum height of 0 leaves the size to the content.
        auto framed = [](QWidget* content, int minHeight) {
            auto* card = new SectionCard(QList<QWidget*>{});
            card->layout()->addWidget(content);
            card->setMinimumHeight(minHeight);
            return card;
        };
        grid->addWidget(
            framed(new EmptyState(bold(icons::chatCircleDots), "Здесь пока пусто",
                                  {.subtitle = "Начни разговор — напиши первым или найди друзей по "
                                               "имени пользователя",
                                   .action = new PrimaryButton("Найти людей", [] {})}),
                   420),
            0, 0);
        grid->addWidget(
            framed(new EmptyState(bold(icons::magnifyingGlass), "Никого не нашли",
                                  {.subtitle = "Проверь написание юзернейма", .mascot = "empty_not_found"}),
                   420),
            0, 1);
        auto* skeletonCard = framed(new ListSkeleton(5), 0);
        grid->addWidget(skeletonCard, 1, 0);
        auto* shimmers = new QWidget;
        column(shimmers, 10, {18, 18, 18, 18});
        vbox(shimmers)->addWidget(new Shimmer(0, 120, 22));
        vbox(shimmers)->addWidget(new Shimmer(180, 14, 8));
        vbox(shimmers)->addWidget(new Shimmer(240, 12, 8));
        vbox(shimmers)->addStretch(1);
        grid->addWidget(framed(shimmers, 0), 1, 1);
        const QStringList choices = {"Классика", "Скруглённые", "Стекло", "Неон",
                                     "Сияние",   "Плоские",     "Минимал"};
        // The names are captured by value, so each strip's copy of the builder does not depend on
        // this local list. Index 1 is the card drawn as selected.
        auto builder = [choices](int i) -> QWidget* { return new ChoiceCard(choices[i], i == 1); };
        // Both strips get the same cards, so only the available width differs: one spans both grid
        // columns, the other sits in a holder fixed at 360. The checks below expect the first to
        // wrap and the second to scroll.
        auto* wide = new ChoiceStrip(64, int(choices.size()), builder);
        auto* narrow = new ChoiceStrip(64, int(choices.size()), builder);
        grid->addWidget(wide, 2, 0, 1, 2);
        auto* narrowHolder = new QWidget;
        narrowHolder->setFixedWidth(360);
        auto* narrowBox = new QVBoxLayout(narrowHolder);
        narrowBox->setContentsMargins(0, 0, 0, 0);
        narrowBox->addWidget(narrow);
        grid->addWidget(narrowHolder, 3, 0, 1, 2, Qt::AlignLeft);
        showAt(&page, 820, 1240);
        QVERIFY(wide->isWrapping());
        QVERIFY(!narrow->isWrapping());
        QVERIFY(narrow->maxScrollOffset() > 0);
        // Cards of the scrolling strip may lie beyond its edge, so nothing below it is checked.
        // The strip itself is still checked against its holder.
        check(&page, "states", {narrow});
        for (auto* l : page.findChildren<TextLabel*>())
            QVERIFY2(!l->isElided(), qPrintable(l->text()));
        save(&page, "states", b);
    }

    void mascotsAndLogo_data() { themes_data(); }
    void mascotsAndLogo() {
        QFETCH(int, brightness);
        const auto b = Brightness(brightness);
        useTheme(b);
        Page page;
        auto* grid = new QGridLayout(&page);
        grid->setContentsMargins(24, 24, 24, 24);
        grid->setHorizontalSpacing(24);
        grid->setVerticalSpacing(12);
        const QStringList names = {"empty_chat",          "empty_not_found",    "empty_no_internet",
                                   "onboarding_1_hello",  "onboarding_2_style", "onboarding_3_gifts",
                                   "onboarding_4_friends"};
        QList<MascotArt*> arts;
        // Seven pictures fill the grid four to a row: index 6 lands in row 1, column 2. That
        // leaves row 2 free for the logos.
        for (int i = 0; i < names.size(); ++i) {
            auto* cell = new QWidget;
            column(cell, 6, {0, 0, 0, 0});
            auto* art = new MascotArt(names[i], 150);
            arts << art;
            vbox(cell)->addWidget(art, 0, Qt::AlignHCenter);
            vbox(cell)->addWidget(new TextLabel(
                names[i], TextLook{.size = 12, .role = TextRole::Subtle, .align = Qt::AlignHCenter}));
            grid->addWidget(cell, i / 4, i % 4);
        }
        // The splash screen's logo and the side rail's, each with the room its shadow needs.
        auto* logos = new QWidget;
        auto* logoRow = new QHBoxLayout(logos);
        logoRow->setContentsMargins(80, 64, 80, 96);
        logoRow->setSpacing(90);
        logoRow->addWidget(new AppLogo(116, std::nullopt, true));
        logoRow->addWidget(new AppLogo(40));
        logoRow->addWidget(new AppLogo(64, QColor(0x10, 0xB9, 0x81), true));
        logoRow->addStretch(1);
        grid->addWidget(logos, 2, 0, 1, 4, Qt::AlignLeft);
        // The width is four columns of 170, two margins of 24 and three gaps of 24, 800 in all.
        // The height is two picture rows of 200, 280 for the logos, two margins of 24 and two gaps
        // of 12, 752 in all.
        showAt(&page, 4 * 170 + 24 * 2 + 3 * 24, 2 * 200 + 280 + 24 * 2 + 24);
        // A picture that failed to load could leave an empty but well-formed cell, which the
        // layout checks would accept, so each one is asked directly.
        for (MascotArt* art : arts)
            QVERIFY2(art->hasPicture(), qPrintable(art->name()));
        check(&page, "mascots");
        save(&page, "mascots", b);
    }
};

// The .moc include that follows is required because a Q_OBJECT class is declared in a .cpp file;
// without it the class has no meta-object code.
QUORVANE_TEST(GalleryTest)
#include "gallery_test.moc"
