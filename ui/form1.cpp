// The main window (see form1.h for what it keeps true).

#include "ui/form1.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <iterator>

#include "app/settings.h"
#include "toolkit/codepage.h"
#include "ui/message_boxes.h"

const QRect TForm1::outer_rect(210, 193, 370, 227);
const QColor TForm1::clMoneyGreen(192, 220, 192);
const QColor TForm1::clAqua(0, 255, 255);

namespace {

QString from_cp1251(const std::string& bytes) {
    return QString::fromStdString(utf8_from_cp1251(bytes));
}

std::string to_cp1251(const QString& text) { return cp1251_from_utf8(text.toStdString()); }

void paint_background(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The form's captions and the rectangles it places them in, at their designed font sizes.
struct Caption {
    const char* name;
    const char* text;  // UTF-8
    QRect at;
    int pixels;
    bool bold;
};
const Caption kCaptions[] = {
    {"Label1", "   Из  ORACLE  в DBF   ", {80, 16, 195, 20}, 16, true},
    {"Label2", "  Имя таблицы   ", {24, 56, 83, 13}, 11, false},
    {"Label3", "Имя базы", {136, 56, 51, 13}, 11, false},
    {"Label4", "  Пользователь/пароль ", {216, 56, 123, 13}, 11, false},
    {"Label5", " w h e r e", {144, 104, 44, 13}, 11, false},
};

QFont font_at(const QString& family, int stretch, int pixels, bool bold) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setStretch(stretch);
    return font;
}

// The widest stretch of the family at which every caption fits its rectangle, blanks
// included; the narrowest tried when none does (the labels then grow, see make_label).
int caption_stretch(const QString& family) {
    const int stretches[] = {QFont::Unstretched, QFont::SemiCondensed, QFont::Condensed,
                             QFont::ExtraCondensed, QFont::UltraCondensed};
    for (int stretch : stretches) {
        bool all_fit = true;
        for (const Caption& c : kCaptions) {
            QFontMetrics m(font_at(family, stretch, c.pixels, c.bold));
            all_fit = all_fit && m.horizontalAdvance(QString::fromUtf8(c.text)) <= c.at.width() &&
                      m.height() <= c.at.height();
        }
        if (all_fit) return stretch;
    }
    return QFont::UltraCondensed;
}

// A label placed where the form puts it. With the font chosen to fit, that is the designed
// rectangle; should no stretch of the family fit, the label grows rather than cut its text.
QLabel* make_label(QWidget* form, const Caption& c) {
    auto* label = new QLabel(QString::fromUtf8(c.text), form);
    label->setObjectName(QLatin1String(c.name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFont(TForm1::form_font(c.pixels, c.bold));
    QSize fit = label->sizeHint();
    label->setGeometry(c.at.x(), c.at.y(), std::max(c.at.width(), fit.width()),
                       std::max(c.at.height(), fit.height()));
    return label;
}

template <class Edit>
Edit* make_edit(QWidget* form, const char* name, QRect at, int font_pixels) {
    auto* edit = new Edit(form);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(at);
    if (font_pixels) edit->setFont(TForm1::form_font(font_pixels));
    return edit;
}

}  // namespace

QFont TForm1::form_font(int pixels, bool bold) {
    static const bool designed = QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"));
    static const QString family = designed ? QStringLiteral("MS Sans Serif")
                                           : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    static const int stretch = designed ? int(QFont::Unstretched) : caption_stretch(family);
    return font_at(family, stretch, pixels, bold);
}

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    const QFont font = form_font(11);  // 8 point
    setFont(font);
    paint_background(this, clMoneyGreen);

    QLabel** labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5};
    for (size_t i = 0; i < std::size(labels); ++i) *labels[i] = make_label(this, kCaptions[i]);
    for (QLabel* label : {Label1, Label2, Label3, Label4}) paint_background(label, clMoneyGreen);

    Presets presets = load_presets();
    session_.output.precision_widths = presets.precision_widths;
    table = make_edit<EditBox>(this, "table", {24, 72, 81, 24}, 13);
    table->setAutoSelect(false);
    base = make_edit<EditBox>(this, "base", {128, 72, 73, 24}, 13);
    base->setText(from_cp1251(presets.base));
    Uid = make_edit<MaskedEdit>(this, "Uid", {216, 72, 121, 24}, 13);
    Uid->setTyped(from_cp1251(presets.uid));

    Button1 = new QPushButton(QStringLiteral("OK !"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(136, 168, 75, 25);
    Button1->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

    where = make_edit<EditBox>(this, "where", {24, 120, 313, 21}, 0);

    Panel1 = new QLabel(QStringLiteral("Panel1"), this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setTextFormat(Qt::PlainText);
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(80, 200, 185, 41);
    paint_background(Panel1, clAqua);
    Panel1->hide();

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(24, 152, 313, 9);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
    ProgressBar1->hide();

    QWidget* tab_order[] = {table, base, Uid, Button1, where, Panel1, ProgressBar1};
    for (size_t i = 0; i + 1 < std::size(tab_order); ++i)
        setTabOrder(tab_order[i], tab_order[i + 1]);

    // Key preview: the form sees every key press of its controls before they do (labels
    // take no focus, so no key goes to them).
    for (QWidget* w : tab_order) w->installEventFilter(this);

    place_outer_rect();
}

// The designed position and size are those of the window with its frame. The frame is the
// window system's and becomes known once the window is shown, on some systems only when it
// is mapped; the rectangle is placed again on each show until the frame is known, and then
// left to the user.
void TForm1::place_outer_rect() {
    QMargins frame;
    if (QWindow* w = windowHandle()) frame = w->frameMargins();
    frame_known_ = !frame.isNull();
    resize(outer_rect.width() - frame.left() - frame.right(),
           outer_rect.height() - frame.top() - frame.bottom());
    move(outer_rect.topLeft());
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!frame_known_) place_outer_rect();
}

QWidget* TForm1::control(Control which) const {
    switch (which) {
        case Control::table: return table;
        case Control::base: return base;
        case Control::Uid: return Uid;
        case Control::where: return where;
        case Control::Panel1: return Panel1;
        case Control::ProgressBar1: return ProgressBar1;
    }
    return nullptr;
}

std::string TForm1::Text(Control which) {
    switch (which) {
        case Control::table: return to_cp1251(table->text());
        case Control::base: return to_cp1251(base->text());
        case Control::Uid: return to_cp1251(Uid->typed());
        case Control::where: return to_cp1251(where->text());
        case Control::Panel1: return to_cp1251(Panel1->text());
        case Control::ProgressBar1: return {};
    }
    return {};
}

// A table that a database error left open gets its final header when the form goes.
TForm1::~TForm1() { CloseLeftOpenTable(session_); }

void TForm1::SetVisible(Control which, bool visible) { control(which)->setVisible(visible); }

void TForm1::SetPanelTop(int top) { Panel1->move(Panel1->x(), top); }

void TForm1::SetPanelCaption(const std::string& caption) { Panel1->setText(from_cp1251(caption)); }

void TForm1::Repaint() { repaint(); }

// More rows may arrive than were counted; the bar then stays full.
void TForm1::SetProgress(int position) { ProgressBar1->setValue(std::clamp(position, 0, 100)); }

void TForm1::MessageBox(const std::string& text, const std::string& caption) {
    show_run_box(from_cp1251(text), from_cp1251(caption));
}

void TForm1::Button1Click() {
    try {
        RunReport report = ::Button1Click(*this, session_);
        if (report.end == RunEnd::completed) show_run_report(ReportLines(report));
    } catch (const std::exception& e) {
        show_exception(from_cp1251(e.what()));
    } catch (...) {
        show_exception(QString());
    }
}

void TForm1::FormKeyDown(QKeyEvent* event, bool* consumed) {
    *consumed = false;
    switch (event->key()) {
        case Qt::Key_Escape:
            close();
            *consumed = true;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            focusNextPrevChild(true);  // the key goes on to the control it was meant for
            break;
        default:
            break;
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        bool consumed = false;
        FormKeyDown(static_cast<QKeyEvent*>(event), &consumed);
        return consumed;
    }
    return QWidget::eventFilter(watched, event);
}
