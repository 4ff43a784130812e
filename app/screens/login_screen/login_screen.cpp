/*
 * Shows the sign-in screen of the till and carries a sign-in through to an open session. _submit()
 * starts an Attempt, which logs in or verifies a code, fetches the boot bundle, has it read on a
 * background worker, fills the store and finally calls the session callback. A reply asking for a
 * second factor ends the attempt, and the challenge kept by the screen makes the next one verify
 * the code instead. The screen's state lies in its busy flag, error and challenge token, which
 * refresh() turns into what is visible. An attempt may outlive the screen, so it works on copies
 * of the fields and reaches the screen through a guarded pointer.
 */
#include "screens/login_screen/login_screen.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QValidator>

#include "api/api_client.h"
#include "icons/icons.h"
#include "models/boot.h"
#include "screens/login_screen/password_reset_dialog.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "theme/theme.h"
#include "ui/button.h"
#include "ui/divider.h"
#include "ui/elided_label.h"
#include "ui/inline_alert.h"
#include "ui/snack.h"
#include "ui/text_field.h"
#include "util/background_worker.h"

namespace {

const QString kDefaultTillName = QStringLiteral("ZTK POS");

// For display only: the field keeps what was typed, and an attempt sends the field's own text
// rather than this default.
QString shownTillName(const QString& typed) {
  const QString name = typed.trimmed();
  return name.isEmpty() ? kDefaultTillName : name;
}

// The logo on a small white rounded tile.
class LogoTile : public QWidget {
 public:
  explicit LogoTile(int logoSize) : logoSize_(logoSize) {
    // The padding counts on both sides, so a logo of 44 makes a tile of 56.
    const int side = logoSize + 2 * kPadding;
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setPen(Qt::NoPen);
    p.setBrush(ZtkColors::white);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    // The logo is scaled to device pixels and then marked with the ratio, which keeps it sharp on
    // dense screens: at a ratio of 1.5, a logo of 44 is scaled to 66 pixels and still drawn 44
    // wide.
    const qreal dpr = devicePixelRatioF();
    QPixmap logo = QPixmap(QString::fromLatin1(kZtkLogo))
                       .scaled(QSize(logoSize_, logoSize_) * dpr, Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
    logo.setDevicePixelRatio(dpr);
    p.drawPixmap(QPointF(kPadding, kPadding), logo);
  }

 private:
  static constexpr int kPadding = 6;
  int logoSize_;
};

// The brand panel: the brand gradient with the logo and name; the full panel
// adds a welcome and the till's stored name at its foot.
class BrandPanel : public QWidget {
 public:
  BrandPanel(bool compact, const QString& tillName) {
    setObjectName(compact ? QStringLiteral("compactBrandPanel") : QStringLiteral("brandPanel"));
    auto* column = new QVBoxLayout(this);
    if (compact)
      column->setContentsMargins(24, 20, 24, 20);
    else
      column->setContentsMargins(48, 44, 48, 40);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(new LogoTile(compact ? 36 : 44), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    names->addWidget(
        ZtkText::label(QStringLiteral("Zentika"),
                       {.size = compact ? 22.0 : 26.0, .weight = 800, .color = ZtkColors::white}));
    names->addWidget(ZtkText::label(QStringLiteral("Point of Sale"),
                                    {.size = 13.5,
                                     .weight = 500,
                                     .color = ZtkColors::withOpacity(ZtkColors::white, 0.78),
                                     .letterSpacing = 0.3}));
    top->addLayout(names);
    top->addStretch(1);

    // Equal stretches above and below centre the logo row in the fixed height. The compact panel
    // is complete here and makes no use of the till name.
    if (compact) {
      column->addStretch(1);
      column->addLayout(top);
      column->addStretch(1);
      setFixedHeight(180);
      return;
    }
    column->addLayout(top);
    // Three parts of the spare height go above the welcome and four below it, which places it
    // slightly over the middle.
    column->addStretch(3);
    auto* heading = ZtkText::label(
        QStringLiteral("Open the till"),
        {.size = 36, .weight = 800, .color = ZtkColors::white, .letterSpacing = -0.6});
    heading->setObjectName(QStringLiteral("brandHeading"));
    column->addWidget(heading);
    column->addSpacing(14);
    auto* sentence = ZtkText::label(
        QStringLiteral("Sign in with your staff account. Sales made offline are kept on this till "
                       "and sync automatically."),
        {.size = 16,
         .color = ZtkColors::withOpacity(ZtkColors::white, 0.84),
         .letterSpacing = 0.2});
    sentence->setWordWrap(true);
    sentence->setMaximumWidth(420);
    column->addWidget(sentence);
    column->addStretch(4);

    auto* foot = new QHBoxLayout;
    foot->setSpacing(10);
    foot->addWidget(ZtkIcons::device(18, ZtkColors::withOpacity(ZtkColors::white, 0.82)), 0,
                    Qt::AlignVCenter);
    // A long till name ends with an ellipsis.
    auto* till = new ElidedLabel(QStringLiteral("Till: ") + tillName);
    ZtkText::apply(
        till,
        {.size = 13.5, .weight = 600, .color = ZtkColors::withOpacity(ZtkColors::white, 0.86)});
    till->setObjectName(QStringLiteral("brandTill"));
    foot->addWidget(till, 1, Qt::AlignVCenter);
    column->addLayout(foot);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0, ZtkColors::brandDeep);
    fill.setColorAt(1, ZtkColors::brand);
    p.fillRect(r, fill);
    // Two faint rings for depth, cut off by the panel's edges.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ZtkColors::withOpacity(ZtkColors::white, 0.07), 1.5));
    // The rings share a centre near the bottom right corner and scale with the longer side. On a
    // panel of 500 by 800 the outer radius is 440, with the centre 88 in from the right and 66 up
    // from the bottom; the inner radius is 308.
    const qreal ring = qMax(r.width(), r.height()) * 0.55;
    p.drawEllipse(QPointF(r.right() - ring * 0.2, r.bottom() - ring * 0.15), ring, ring);
    p.drawEllipse(QPointF(r.right() - ring * 0.2, r.bottom() - ring * 0.15), ring * 0.7,
                  ring * 0.7);
  }
};

// The row that opens and closes the till name editor.
class TillNameRow : public QAbstractButton {
 public:
  TillNameRow() {
    setObjectName(QStringLiteral("tillNameRow"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint the row when the pointer enters or leaves, which the hover colour in
    // paintEvent() relies on.
    setAttribute(Qt::WA_Hover);
    setFixedHeight(44);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 8, 0);
    row->setSpacing(10);
    auto* icon = ZtkIcons::device(18, ZtkColors::muted);
    // The icon, text and chevron let mouse events through, so a click anywhere on the row reaches
    // the button itself.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    text_ = new ElidedLabel;
    ZtkText::apply(
        text_,
        ZtkText::style(ZtkText::Role::bodyMedium).withColor(ZtkColors::inkSoft).withWeight(500));
    text_->setObjectName(QStringLiteral("tillNameRowText"));
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    chevron_ = ZtkIcons::icon(QStringLiteral("chevron-right"), 18, {ZtkColors::muted});
    chevron_->setObjectName(QStringLiteral("tillNameChevron"));
    chevron_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(chevron_, 0, Qt::AlignVCenter);
  }

  ElidedLabel* text() const { return text_; }
  IconView* chevron() const { return chevron_; }
  QSize sizeHint() const override { return {200, 44}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    // At rest nothing is painted and the form's background shows through.
    if (!underMouse() && !hasFocus() && !isDown()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() || hasFocus() ? ZtkColors::highlight : ZtkColors::hover);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  void keyPressEvent(QKeyEvent* e) override {
    // QAbstractButton handles the space bar on its own; Return and Enter are added here and not
    // passed on, so one key press clicks just once.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      click();
      return;
    }
    QAbstractButton::keyPressEvent(e);
  }

 private:
  ElidedLabel* text_;
  IconView* chevron_;
};

// The authenticator code: digits only, at most six. Blanks typed or pasted
// with them (apps show the code as "123 456") are dropped; anything else is
// refused whole.
class CodeValidator : public QValidator {
 public:
  static constexpr int kDigits = 6;
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override {
    QString digits;
    // The cursor moves back by one for each blank dropped in front of it: pasting "123 456" with
    // the cursor at 7 leaves "123456" and the cursor at 6.
    int cursor = pos;
    for (int i = 0; i < input.size(); ++i) {
      if (input[i].isSpace()) {
        if (i < pos) --cursor;
        continue;
      }
      // isDigit() also accepts digits of other scripts, hence the extra limit to ASCII.
      if (!input[i].isDigit() || input[i].unicode() > 0x7f) return Invalid;
      digits += input[i];
    }
    if (digits.size() > kDigits) return Invalid;
    input = digits;
    pos = cursor;
    // Any count from none to six is Acceptable, because a QLineEdit holds back returnPressed while
    // its validator answers Intermediate.
    return Acceptable;
  }
};

// Typed secrets show as bullets.
void hideTyping(QLineEdit* edit) {
  edit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
}

}  // namespace

namespace {
// The boot bundle as the sign-in reads it, or why it cannot be read.
struct ReadBoot {
  // Set on success, with the error left empty; on failure it is none and the error holds the
  // message to show.
  std::optional<BootText> boot;
  QString error;
};

// Reads the bootstrap reply and writes its stored text: the whole branch
// catalogue, done away from the UI thread. A reply that is not a JSON object
// is the unexpected reply it is, told as for any call.
ReadBoot readBoot(const QString& reply) {
  // Runs on the worker, so it works on its argument alone and touches neither widgets nor the
  // store.
  try {
    BootText read;
    read.boot = BootData::fromJsonText(reply);
    read.text = read.boot.toJsonText(&read.lossless);
    return {std::move(read), {}};
  } catch (const FormatError& e) {
    // The reply is parsed again only after a failure, to choose the message. Text that is no JSON,
    // or JSON such as a list, gets the general message; an object the reader rejected keeps the
    // reader's own text.
    bool object = false;
    try {
      object = json::parse(reply).is_object();
    } catch (const FormatError&) {
    }
    return {std::nullopt, object ? e.text() : QStringLiteral("Unexpected response from server.")};
  } catch (const std::exception& e) {
    // Other exceptions become an error text too, so the attempt still ends through fail() and the
    // screen leaves its busy state.
    return {std::nullopt, QString::fromUtf8(e.what())};
  }
}
}  // namespace

// One sign-in: the server's steps in order, each awaited before the next.
// It runs to its end on its own short-lived client, also when the screen
// closes meanwhile; the screen is only touched while it still exists.
class LoginScreen::Attempt {
 public:
  // The fields are copied at the start, so typing during the sign-in does not affect it. The
  // remember box is the one input looked at again later, in booted().
  explicit Attempt(LoginScreen* screen)
      : screen_(screen),
        store_(screen->store_),
        client_(new ApiClient),
        email_(screen->_email->text()),
        password_(screen->_password->text()),
        tillName_(screen->_tillName->text()),
        code_(screen->_code->text().trimmed()),
        challenge_(screen->_challengeToken),
        remember_(screen->_remember) {}

  void start() {
    // A held challenge decides the step. The e-mail and password are then not sent again, but they
    // are still copied from the hidden first step because booted() hands them to the store.
    ApiCall* call = challenge_ ? client_->verify2fa(*challenge_, code_, tillName_)
                               : client_->login(email_, password_, tillName_);
    call->then(
        client_, [this](const Json& reply) { signedIn(reply); },
        [this](const ApiException& e) { fail(e.message); });
  }

 private:
  void signedIn(const Json& reply) {
    // Only the reply to a login may ask for a code; the reply to a verified code goes straight on
    // to the token.
    if (!challenge_) {
      auto asked = reply.find("two_factor_required");
      // Only a JSON true counts. A missing flag, null or the text "true" leads on to the token
      // check below.
      if (asked != reply.end() && asked->is_boolean() && asked->get<bool>()) {
        // The attempt ends here: the screen shows the code step and keeps the
        // challenge for the next attempt.
        const std::optional<QString> token = json::readOptText(reply, "challenge_token");
        if (screen_) screen_->enterChallenge(token);
        // Deletes this attempt, so the return after it must stay.
        end();
        return;
      }
    }
    // A missing "auth", a missing token and an empty one all end as the same failure.
    QString token;
    auto auth = reply.find("auth");
    if (auth != reply.end() && auth->is_object())
      token = json::readOptText(*auth, "access_token").value_or(QString());
    if (token.isEmpty()) {
      fail(QStringLiteral("The server did not return a POS session."));
      return;
    }
    // The store's token serves the session to come, while the attempt's own client needs it for
    // the bootstrap call that follows. If that call or the reading fails, fail() takes the token
    // out of the store again.
    store_.setToken(token);
    client_->setToken(token);
    client_->bootstrapText()->thenText(
        client_, [this](const QString& reply) { read(reply); },
        [this](const ApiException& e) { fail(e.message); });
  }

  // The bundle is read away from the UI thread, which keeps painting (the
  // button's progress circle) meanwhile.
  void read(const QString& reply) {
    auto* reader = new BackgroundWorker(client_);
    // The reply is captured by value, since the work may run after this method has returned. Only
    // the second function, which gets the result, goes back to the attempt.
    reader->run<ReadBoot>([reply] { return readBoot(reply); },
                          [this](ReadBoot read) {
                            if (read.boot)
                              booted(std::move(*read.boot));
                            else
                              fail(read.error);
                          });
  }

  void booted(BootText boot) {
    // In memory at once; the store writes it to disk behind the register.
    store_.setBoot(std::move(boot));
    store_.setOffline(false);
    store_.setDeviceName(tillName_);
    // The box as it is now: unticked while the sign-in ran, nothing is sealed
    // into the store and any remembered e-mail and password are forgotten.
    const bool remember = screen_ ? screen_->_remember : remember_;
    store_.setRememberedPassword(email_, password_, remember);
    client_->close();
    if (screen_) {
      // The callback replaces the screen; keep our own copy while it runs.
      const std::function<void()> changed = screen_->onSessionChanged_;
      if (changed) changed();
    }
    // The callback may have deleted the screen. The guarded pointer then reads null and end()
    // leaves the screen alone.
    end();
  }

  // Ends the attempt from whichever step failed. The screen's challenge is left as it is, so after
  // a rejected code the code step stays up for another try.
  void fail(const QString& message) {
    // No half session stays behind: the root needs token and boot data.
    store_.setToken(std::nullopt);
    if (screen_) screen_->setError(message);
    end();
  }

  // Every path finishes here exactly once. The attempt is gone afterwards, so a caller must return
  // without touching its members.
  void end() {
    client_->close();
    // Deferred, because this usually runs inside a callback of one of the client's own calls.
    client_->deleteLater();
    // Comes after any error or challenge has been set, so the button is released with the final
    // state already on show.
    if (screen_) screen_->setBusy(false);
    delete this;
  }

  // Turns null by itself when the screen is destroyed, and is therefore tested before each use.
  QPointer<LoginScreen> screen_;
  // A plain reference without such a guard: the store has to outlive every running attempt.
  PosStore& store_;
  ApiClient* client_;
  const QString email_;
  const QString password_;
  const QString tillName_;
  const QString code_;
  const std::optional<QString> challenge_;
  const bool remember_;  // the box when the attempt started, should the screen go
};

LoginScreen::LoginScreen(PosStore& store, std::function<void()> onSessionChanged, QWidget* parent)
    : QWidget(parent), store_(store), onSessionChanged_(std::move(onSessionChanged)) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ZtkColors::page);
  setPalette(pal);

  // The flag _remember and the check box remember_ are separate members. Once _form() has
  // connected them, the box's toggled signal keeps the flag in step.
  _remember = store_.rememberPassword();

  auto* root = new QHBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  // Both brand panels are built up front, and applyLayout() shows the one that fits the width.
  brand_ = _brandPanel();
  root->addWidget(brand_);

  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("loginScroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  column_ = new QVBoxLayout(content);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  compactBrand_ = _brandPanel(true);
  column_->addWidget(compactBrand_);
  // Kept as a member because applyLayout() switches it between a stretching and a fixed gap.
  above_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
  column_->addSpacerItem(above_);
  formRow_ = new QWidget;
  auto* row = new QHBoxLayout(formRow_);
  row->setSpacing(0);
  form_ = _form();
  // With shares of 1, 100 and 1 the form takes nearly all the width until it reaches its maximum;
  // what is left then splits evenly and centres it.
  row->addStretch(1);
  row->addWidget(form_, 100);
  row->addStretch(1);
  column_->addWidget(formRow_);
  below_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
  column_->addSpacerItem(below_);
  scroll_->setWidget(content);
  root->addWidget(scroll_, 1);

  _email->setText(store_.rememberedEmail().value_or(QString()));
  const QString remembered = store_.rememberedPassword().value_or(QString());
  _password->setText(remembered);
  // Set only when the store supplied a password. It holds until the field has been emptied once,
  // and while it holds the text cannot be revealed.
  passwordIsRemembered_ = !remembered.isEmpty();
  _tillName->setText(store_.deviceName());
  remember_->setChecked(_remember);

  // The form is built with both steps present and several texts empty, so these calls are needed
  // before the first showing. They rely on the field values set just above.
  refresh();
  updatePasswordEcho();
  updateTillNameRow();
  applyLayout();

  // The root focuses its home screen; the focus goes on to the first field
  // that needs typing.
  ZtkTextField* first = _email->text().isEmpty() ? _email : _password;
  setFocusProxy(first);
  first->setFocus(Qt::OtherFocusReason);
}

LoginScreen::~LoginScreen() = default;

QWidget* LoginScreen::_brandPanel(bool compact) {
  return new BrandPanel(compact, store_.deviceName());
}

// Creates the widgets of both sign-in steps and connects them. Headings, button text and the
// choice of step are left to refresh(), so the method must run before anything that calls it.
QWidget* LoginScreen::_form() {
  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("loginForm"));
  form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  heading_ = ZtkText::label(QString(), ZtkText::style(ZtkText::Role::headlineMedium));
  heading_->setObjectName(QStringLiteral("loginHeading"));
  heading_->setWordWrap(true);
  column->addWidget(heading_);
  column->addSpacing(6);
  subtitle_ = ZtkText::label(QString(),
                             ZtkText::style(ZtkText::Role::bodyMedium).withColor(ZtkColors::muted));
  subtitle_->setObjectName(QStringLiteral("loginSubtitle"));
  subtitle_->setWordWrap(true);
  column->addWidget(subtitle_);
  column->addSpacing(26);

  // What the last sign-out could not do; no room taken without one.
  noticeBox_ = new QWidget;
  auto* noticeColumn = new QVBoxLayout(noticeBox_);
  noticeColumn->setContentsMargins(0, 0, 0, 18);
  notice_ = new InlineAlert(InlineAlert::Tone::Warning, QString());
  notice_->setObjectName(QStringLiteral("loginNotice"));
  noticeColumn->addWidget(notice_);
  noticeBox_->hide();
  column->addWidget(noticeBox_);

  // First step: e-mail and password.
  passwordStep_ = new QWidget;
  auto* first = new QVBoxLayout(passwordStep_);
  first->setContentsMargins(0, 0, 0, 0);
  first->setSpacing(14);
  _email = new ZtkTextField(QStringLiteral("Staff email"));
  _email->setObjectName(QStringLiteral("email"));
  _email->setPrefixIcon(QStringLiteral("users"));
  _email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  first->addWidget(_email);
  _password = new ZtkTextField(QStringLiteral("Password"));
  _password->setObjectName(QStringLiteral("password"));
  _password->setPrefixIcon(QStringLiteral("lock"));
  hideTyping(_password->lineEdit());
  showPassword_ = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Show"));
  showPassword_->setObjectName(QStringLiteral("showPassword"));
  // Clicking keeps the focus in the field; Tab still reaches the button.
  showPassword_->setFocusPolicy(Qt::TabFocus);
  _password->setSuffixWidget(showPassword_);
  first->addWidget(_password);

  auto* options = new QHBoxLayout;
  options->setContentsMargins(0, 0, 0, 0);
  options->setSpacing(8);
  remember_ = new QCheckBox(QStringLiteral("Remember me on this till"));
  remember_->setObjectName(QStringLiteral("remember"));
  ZtkText::apply(remember_, ZtkText::style(ZtkText::Role::bodyMedium));
  options->addWidget(remember_, 0, Qt::AlignVCenter);
  options->addStretch(1);
  forgot_ = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Forgot password?"));
  forgot_->setObjectName(QStringLiteral("forgotPassword"));
  options->addWidget(forgot_, 0, Qt::AlignVCenter);
  first->addLayout(options);
  column->addWidget(passwordStep_);

  // Second step: the authenticator code.
  codeStep_ = new QWidget;
  auto* second = new QVBoxLayout(codeStep_);
  second->setContentsMargins(0, 0, 0, 0);
  second->setSpacing(10);
  _code = new ZtkTextField(QStringLiteral("Verification code"));
  _code->setObjectName(QStringLiteral("code"));
  TextStyle codeStyle = ZtkText::money(22);
  codeStyle.weight = 700;
  codeStyle.letterSpacing = 6;
  _code->setTextStyle(codeStyle);
  _code->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
  // Filters typed and pasted text alike, so the field never holds anything but digits.
  _code->lineEdit()->setValidator(new CodeValidator(_code));
  second->addWidget(_code);
  otherAccount_ = new ZtkButton(ZtkButton::Kind::Text, QStringLiteral("Use a different account"));
  otherAccount_->setObjectName(QStringLiteral("useDifferentAccount"));
  second->addWidget(otherAccount_, 0, Qt::AlignLeft);
  column->addWidget(codeStep_);

  // The message and its gap above take no room while there is none.
  alertBox_ = new QWidget;
  auto* alertColumn = new QVBoxLayout(alertBox_);
  alertColumn->setContentsMargins(0, 18, 0, 0);
  alert_ =
      new InlineAlert(QString(), ZtkColors::danger, ZtkColors::dangerSoft, QStringLiteral("alert"));
  alert_->setObjectName(QStringLiteral("loginError"));
  alertColumn->addWidget(alert_);
  column->addWidget(alertBox_);
  column->addSpacing(22);

  submit_ = new ZtkButton(ZtkButton::Kind::Filled, QString());
  submit_->setObjectName(QStringLiteral("signIn"));
  submit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(submit_);

  column->addSpacing(22);
  column->addWidget(new ZtkDivider);
  column->addSpacing(10);
  auto* tillRow = new TillNameRow;
  tillRow_ = tillRow;
  // TillNameRow is known only inside this source file, so its text and chevron are kept separately
  // for updateTillNameRow().
  tillRowText_ = tillRow->text();
  tillChevron_ = tillRow->chevron();
  column->addWidget(tillRow_);
  column->addSpacing(8);
  _tillName = new ZtkTextField(QStringLiteral("Till / device name"));
  _tillName->setObjectName(QStringLiteral("tillName"));
  _tillName->setHelperText(
      QStringLiteral("Shown in Admin next to this till\u2019s sign-ins. Saved on this device."));
  column->addWidget(_tillName);

  // Submitting the e-mail field only moves on to the password; the password field, the code field
  // and the button all start the sign-in, and _submit() ignores them while one is running.
  connect(_email, &ZtkTextField::submitted, this,
          [this] { _password->setFocus(Qt::TabFocusReason); });
  connect(_password, &ZtkTextField::submitted, this, &LoginScreen::_submit);
  connect(_code, &ZtkTextField::submitted, this, &LoginScreen::_submit);
  connect(submit_, &QAbstractButton::clicked, this, &LoginScreen::_submit);
  connect(showPassword_, &QAbstractButton::clicked, this, &LoginScreen::toggleShowPassword);
  // Editing part of a remembered password does not lift the protection, since the characters left
  // over would still belong to it.
  connect(_password, &ZtkTextField::textChanged, this, [this](const QString& text) {
    // Once emptied, the field holds only what is typed from now on.
    if (text.isEmpty() && passwordIsRemembered_) {
      passwordIsRemembered_ = false;
      updatePasswordEcho();
    }
  });
  // An attempt reads this flag again when it completes, so a change made while signing in still
  // counts.
  connect(remember_, &QCheckBox::toggled, this, [this](bool on) { _remember = on; });
  connect(forgot_, &QAbstractButton::clicked, this, &LoginScreen::_openReset);
  connect(otherAccount_, &QAbstractButton::clicked, this, &LoginScreen::useDifferentAccount);
  connect(tillRow, &QAbstractButton::clicked, this, [this] {
    _showTillName = !_showTillName;
    // Goes before the focus call: the field has to be visible before it can take the focus.
    updateTillNameRow();
    if (_showTillName) _tillName->setFocus(Qt::OtherFocusReason);
  });
  connect(_tillName, &ZtkTextField::textChanged, this, &LoginScreen::updateTillNameRow);
  return form;
}

QString LoginScreen::error() const {
  return _error.value_or(QString());
}

QString LoginScreen::tillNameShown() const {
  return shownTillName(_tillName->text());
}

void LoginScreen::showNotice(const QString& text) {
  notice_->setMessage(text);
  // An empty text removes the notice together with its gap.
  noticeBox_->setVisible(!text.isEmpty());
}

QString LoginScreen::notice() const {
  // Asks for visibility relative to this screen, so the answer is also right while the screen
  // itself is not shown.
  return noticeBox_->isVisibleTo(this) ? notice_->message() : QString();
}

void LoginScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  applyLayout();
}

// Chooses between two columns and one from the current width. Runs once from the constructor and
// again on every resize, so it sets each changing value in both branches.
void LoginScreen::applyLayout() {
  const int w = width();
  wide_ = w >= kWideFrom;
  brand_->setVisible(wide_);
  compactBrand_->setVisible(!wide_);
  if (wide_) {
    // The panel takes 42 percent of the width within fixed bounds: at 1,600 that would be 672,
    // which is held to 620.
    brand_->setFixedWidth(qBound(380, qRound(w * 0.42), 620));
    form_->setMaximumWidth(420);
    formRow_->layout()->setContentsMargins(40, 40, 40, 40);
    // With both spacers stretching, the form sits in the middle of the height.
    above_->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
  } else {
    form_->setMaximumWidth(440);
    formRow_->layout()->setContentsMargins(20, 0, 20, 32);
    // A fixed gap of 28 keeps the form close under the compact panel, and the spare height goes to
    // the spacer below.
    above_->changeSize(0, 28, QSizePolicy::Minimum, QSizePolicy::Fixed);
  }
  // Changing a spacer's size does not make the layout recalculate; without this the old gaps would
  // stay.
  column_->invalidate();
}

// Derives texts, visible step, alert and button states from the challenge token, the error and the
// busy flag. Code that changes one of these must call this afterwards. The text fields stay
// editable while busy, as the attempt has its own copies.
void LoginScreen::refresh() {
  const bool challenge = _challengeToken.has_value();
  heading_->setText(challenge ? QStringLiteral("Two-step verification")
                              : QStringLiteral("Sign in"));
  subtitle_->setText(challenge
                         ? QStringLiteral("Enter the 6-digit code from your authenticator app.")
                         : QStringLiteral("Use your Zentika staff account."));
  passwordStep_->setVisible(!challenge);
  codeStep_->setVisible(challenge);
  alert_->setMessage(_error.value_or(QString()));
  alertBox_->setVisible(_error.has_value());
  submit_->setEnabled(!_busy);
  submit_->setBusy(_busy);
  // Empty while busy, leaving the button to its progress circle.
  submit_->setText(_busy       ? QString()
                   : challenge ? QStringLiteral("Verify and open till")
                               : QStringLiteral("Sign in"));
  forgot_->setEnabled(!_busy);
  otherAccount_->setEnabled(!_busy);
}

void LoginScreen::setBusy(bool on) {
  _busy = on;
  refresh();
}

// None clears the message and hides the alert with its gap.
void LoginScreen::setError(const std::optional<QString>& error) {
  _error = error;
  refresh();
}

void LoginScreen::_submit() {
  if (_busy) return;
  // Applies to the first step only. Blanks alone do not count as an e-mail, whereas the password
  // is not trimmed, since blanks can be part of one.
  if (!_challengeToken && (_email->text().trimmed().isEmpty() || _password->text().isEmpty())) {
    setError(QStringLiteral("Enter your staff email and password."));
    return;
  }
  // Set before the attempt starts, so that a second click or Enter is turned away above. The
  // attempt releases it in end() and deletes itself there, which is why no pointer to it is kept.
  _busy = true;
  _error.reset();
  refresh();
  (new Attempt(this))->start();
}

void LoginScreen::enterChallenge(const std::optional<QString>& token) {
  _challengeToken = token;
  refresh();
  // Only after refresh(), which makes the code field visible and thus able to take the focus.
  if (token) _code->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::useDifferentAccount() {
  // A running attempt cannot be called back and would still complete with the earlier account.
  if (_busy) return;
  // Dropping the challenge brings back the first step. The e-mail and password stay in their
  // fields, ready to be changed.
  _challengeToken.reset();
  _code->setText(QString());
  _error.reset();
  refresh();
  (_email->text().isEmpty() ? _email : _password)->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::toggleShowPassword() {
  // Guards the call itself, in addition to the disabled button.
  if (passwordIsRemembered_) return;
  _showPassword = !_showPassword;
  updatePasswordEcho();
}

// Must run after each change of the show flag or the remembered flag, as the echo mode depends on
// both.
void LoginScreen::updatePasswordEcho() {
  // A remembered password is never revealed, not even in part.
  const bool clear = _showPassword && !passwordIsRemembered_;
  _password->setEchoMode(clear ? QLineEdit::Normal : QLineEdit::Password);
  showPassword_->setText(_showPassword ? QStringLiteral("Hide") : QStringLiteral("Show"));
  showPassword_->setEnabled(!passwordIsRemembered_);
}

// Runs on every edit of the field as well as on opening and closing, so the row follows the typing
// and falls back to the default name when the field is blank.
void LoginScreen::updateTillNameRow() {
  tillRowText_->setFullText(QStringLiteral("Till name: ") + shownTillName(_tillName->text()));
  tillChevron_->setName(_showTillName ? QStringLiteral("chevron-left")
                                      : QStringLiteral("chevron-right"));
  // A hidden field keeps its text, and a sign-in still uses it.
  _tillName->setVisible(_showTillName);
}

void LoginScreen::_openReset() {
  // No reset during a sign-in, which could still write the old password to the store when it
  // completes.
  if (_busy) return;
  auto* dialog = new PasswordResetDialog(this, store_, _email->text());
  // The connection is made before the dialog opens, and the outcome arrives through the signal.
  // The flag tells whether the sign-in data filled in here has to go too.
  connect(dialog, &PasswordResetDialog::passwordReset, this, [this](bool forgotSignIn) {
    if (forgotSignIn) forgetRememberedSignIn();
    ZtkSnack::show(this, QStringLiteral("Password reset. Sign in with the new password."), 4000,
                   ZtkColors::success);
  });
  dialog->open();
}

void LoginScreen::forgetRememberedSignIn() {
  // Works through the signals: unticking the box clears the _remember flag, and emptying the field
  // ends the remembered state, which lets the next password typed be shown. The e-mail stays for
  // the new sign-in.
  remember_->setChecked(false);
  _password->setText(QString());
}
