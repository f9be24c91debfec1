/*
 * Lays out a prompt from its six texts and gets its answer either from the user or from a queue of
 * prepared answers. The constructor arranges everything once; Run() then blocks until there is a
 * result, while Open() delivers it to a callback. Both record the prompt before looking at the
 * queue, so a prompt answered without being shown is recorded too. The queue and the last prompt
 * are shared by all instances.
 */
#include "windows/SDlgTip.h"

#include "windows/PromptAnswers.h"

#include "ui_XML_TIP.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace {

// Built on first use and kept for the rest of the program, so answers can be queued before any
// dialog exists.
PromptAnswers<int>& TipAnswers() {
    static PromptAnswers<int> answers;
    return answers;
}

// Holds a copy of the texts, which stays readable after the dialog that showed them is destroyed.
TipPrompt& LastPrompt() {
    static TipPrompt prompt;
    return prompt;
}

// The program's icon skins, drawn as SVG.
QString IconResource(const QString& skin) {
    if (skin == QLatin1String("skin.icon.yes"))
        return QStringLiteral(":/icons/icon_yes.svg");
    if (skin == QLatin1String("skin.icon.fail"))
        return QStringLiteral(":/icons/icon_fail.svg");
    return {};
}

// Sized in pixels rather than points, because the dialog's height and margins are fixed pixel
// numbers too.
QFont PixelFont(const QFont& base, int pixels) {
    QFont font = base;
    font.setPixelSize(pixels);
    return font;
}

// A button without a caption shrinks to nothing and is hidden. Otherwise it gets its measured text
// plus fixed margins: a caption 40 wide and 16 high makes a button of 76 by 24.
void SizeButton(QPushButton* button, const QString& caption) {
    button->setText(caption);
    button->setToolTip(caption);
    if (caption.isEmpty()) {
        button->setFixedSize(0, 0);
        button->hide();
        return;
    }
    const QFontMetrics metrics(button->font());
    button->setFixedSize(metrics.horizontalAdvance(caption) + 36, metrics.height() + 8);
    button->show();
}

} // namespace

SDlgTip::SDlgTip(QWidget* parent, const QString& title, const QString& mainText,
                 const QString& secondText, const QString& iconSkin, const QString& okCaption,
                 const QString& noCaption)
    : SDlgTipFrame(parent),
      ui_(std::make_unique<Ui::DlgTip>()), prompt_{title,    mainText,  secondText,
                                                   iconSkin, okCaption, noCaption} {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("SDlgTip"));
    InitFrame(ui_->caption, ui_->btn_close);
    connect(ui_->btn_ok, &QPushButton::clicked, this, [this] { done(IdOk); });
    connect(ui_->btn_no, &QPushButton::clicked, this, [this] { done(IdCancel); });
    // Counts the non-empty texts, 0 to 2. Arrange() reads the count for alignment and height, so
    // it has to be set first.
    lineCount_ = (mainText.isEmpty() ? 0 : 1) + (secondText.isEmpty() ? 0 : 1);
    Arrange();
}

SDlgTip::~SDlgTip() = default;

// Works from prompt_ and lineCount_ alone. The order matters: the font is chosen before the texts
// are measured, and the size is fixed before the dialog is centred.
void SDlgTip::Arrange() {
    ui_->title_name->setText(prompt_.title);
    setWindowTitle(prompt_.title);

    const bool hasIcon = !prompt_.iconSkin.isEmpty();
    const QFont textFont = PixelFont(font(), hasIcon ? 15 : 14);
    QLabel* const texts[] = {ui_->txt_tip, ui_->txt_describe};
    const QString* const values[] = {&prompt_.mainText, &prompt_.secondText};
    for (int i = 0; i < 2; ++i) {
        texts[i]->setText(*values[i]);
        texts[i]->setToolTip(*values[i]);
        texts[i]->setFont(textFont);
        texts[i]->setVisible(!values[i]->isEmpty());
    }

    // Both texts: a left-aligned block; one text: centred.
    const bool both = lineCount_ == 2;
    const Qt::Alignment align = both ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
    for (QLabel* text : texts)
        text->setAlignment(align);
    // With two texts item 0 gets no stretch and item 4 takes the spare room; otherwise both ends
    // share it equally, which keeps a single text in the middle.
    ui_->win_txt_layout->setStretch(0, both ? 0 : 1);
    ui_->win_txt_layout->setStretch(4, 1);

    if (hasIcon) {
        ui_->win_padding->setFixedSize(9, 9);
        ui_->img_tip->setFixedSize(40, 40);
        ui_->img_tip->setPixmap(QIcon(IconResource(prompt_.iconSkin)).pixmap(40, 40));
        ui_->img_tip->show();
        ui_->win_padding->show();
    } else {
        ui_->win_padding->setFixedSize(0, 0);
        ui_->img_tip->setFixedSize(0, 0);
        ui_->img_tip->hide();
        ui_->win_padding->hide();
    }

    // The base height already counts one text. An icon and two texts give 188 + 65 + 24 = 277; one
    // text without an icon gives 188, and no text at all 164.
    int height = BaseHeight + (hasIcon ? 65 : 0) + 24 * (lineCount_ - 1);
    int width = BaseWidth;
    const QFontMetrics metrics(textFont);
    const int widest = std::max(metrics.horizontalAdvance(prompt_.mainText),
                                metrics.horizontalAdvance(prompt_.secondText));
    // A text up to 260 pixels fits the base width of 340; one of 261 widens the dialog to 351.
    if (widest > width - 80)
        width = widest + 90;
    // A text wider than the screen wraps instead of pushing the buttons off the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const int screenWidth = screen->availableGeometry().width();
        // The second condition keeps the dialog from shrinking below its base width on a very
        // narrow screen.
        if (width > screenWidth && screenWidth > BaseWidth)
            width = screenWidth;
    }
    setFixedSize(width, height);
    CenterOverParent();

    SizeButton(ui_->btn_ok, prompt_.okCaption);
    SizeButton(ui_->btn_no, prompt_.noCaption);
    // With a refusing button the two sit at both ends; alone, the confirming one sits right.
    const bool hasNo = !prompt_.noCaption.isEmpty();
    ui_->buttons_layout->setStretch(0, hasNo ? 0 : 1);
    ui_->buttons_layout->setStretch(2, hasNo ? 1 : 0);
}

int SDlgTip::Run() {
    LastPrompt() = prompt_;
    if (const std::optional<int> queued = TipAnswers().TakeForRun()) {
        return *queued;
    }
    // Centred again, since the parent may have moved or become visible after the constructor
    // placed the dialog.
    CenterOverParent();
    return exec();
}

void SDlgTip::Open(std::function<void(int result)> answered) {
    LastPrompt() = prompt_;
    if (const std::optional<int> queued = TipAnswers().TakeForRun()) {
        // Deletion waits for the event loop, so the dialog still exists while the callback runs.
        // The callback is called before Open() returns here, so callers must be ready for the
        // answer by then.
        deleteLater();
        answered(*queued);
        return;
    }
    OpenFrame(std::move(answered));
}

// The dialog lives on the stack, which suits the blocking Run(); Open() would schedule a deletion
// of it.
int SDlgTip::Ask(QWidget* parent, const TipPrompt& prompt) {
    SDlgTip dialog(parent, prompt.title, prompt.mainText, prompt.secondText, prompt.iconSkin,
                   prompt.okCaption, prompt.noCaption);
    return dialog.Run();
}

void SDlgTip::QueueAnswer(int result) {
    TipAnswers().Queue(result);
}

void SDlgTip::ClearAnswers() {
    TipAnswers().Clear();
}

TipPrompt SDlgTip::LastShown() {
    return LastPrompt();
}

int SDlgTip::ShownCount() {
    return TipAnswers().ShownCount();
}

// Resets the count together with the recorded texts, so LastShown() gives an empty prompt until
// another one runs.
void SDlgTip::ResetShown() {
    TipAnswers().ResetShown();
    LastPrompt() = TipPrompt{};
}
