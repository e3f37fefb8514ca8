// The account's secrets on the server: the sign-in password and the cloud password (the second factor
// a new device asks for after the mailed code).
#pragma once

#include "ui/glyph.h"
#include "ui/section_page.h"
#include "ui/text_field.h"

#include <QCoroTask>

class IconButton;
class PrimaryButton;
class QVBoxLayout;
class TextLabel;

// A one-line hidden text field with an eye button that shows and hides the text.
class PwField : public AppTextField {
    Q_OBJECT
public:
    PwField(const QString& hint, Glyph icon, bool autofocus = false, QWidget* parent = nullptr);
    IconButton* eye() const { return m_eye; }

private:
    IconButton* m_eye;
};

// The round gradient badge with its icon, the title and the text under it.
class SecurityHeader : public QWidget {
    Q_OBJECT
public:
    SecurityHeader(Glyph icon, const QString& title, const QString& text, QWidget* parent = nullptr);
    void setIconAndTitle(Glyph icon, const QString& title);
    QString titleText() const;

private:
    class Badge;
    Badge* m_badge;
    TextLabel* m_title;
};

class ChangePasswordScreen : public SectionPage {
    Q_OBJECT
public:
    explicit ChangePasswordScreen(QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }

private:
    void _save();
    QCoro::Task<> send(QString current, QString fresh);
    void setBusy(bool busy);

    PwField* m_current;
    PwField* m_new;
    PwField* m_repeat;
    PrimaryButton* m_button;
    bool m_busy = false;
};

class CloudPasswordScreen : public SectionPage {
    Q_OBJECT
public:
    explicit CloudPasswordScreen(QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    bool formShown() const;

private:
    void redraw();
    void _save();
    QCoro::Task<> send(std::optional<QString> current, QString fresh, QString hint);
    QCoro::Task<> _disable();
    void setBusy(bool busy);

    SecurityHeader* m_header;
    QWidget* m_overview; // hint and the change / switch-off rows, while on and not editing
    QVBoxLayout* m_overviewColumn;
    QWidget* m_form;
    QWidget* m_currentBlock; // the current cloud password, only while it is on
    PwField* m_current;
    PwField* m_new;
    PwField* m_repeat;
    AppTextField* m_hint;
    TextLabel* m_resetNote;
    PrimaryButton* m_button;
    bool m_busy = false;
    bool m_editing = false;
};

// A reply that carries the signed-in user's record updates the profile; anything else is not trusted
// with it, and the profile is fetched again instead.
void applyOwnRecord(const QJsonObject& reply);
