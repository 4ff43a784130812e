#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class PosStore;
class QCheckBox;
class QLabel;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;
class ElidedLabel;
class IconView;
class InlineAlert;
class ZtkButton;
class ZtkTextField;

// The first screen of a till without a session: staff e-mail and password,
// then, when the server asks for it, the six-digit code of an authenticator
// app. A successful sign-in stores the session and the boot bundle and calls
// `onSessionChanged`, upon which the root opens the register. Also edits the
// till's name (saved by the next successful sign-in) and opens the
// manager-assisted password reset.
//
// From 900 pixels wide the brand panel stands at the left and the form at
// the right; narrower windows show a compact brand panel above the form in
// one scrolling column.
class LoginScreen : public QWidget {
  Q_OBJECT
 public:
  LoginScreen(PosStore& store, std::function<void()> onSessionChanged, QWidget* parent = nullptr);
  ~LoginScreen() override;

  static constexpr int kWideFrom = 900;

  // One sign-in attempt (the main button, Enter in the password or code
  // field). Does nothing while one runs.
  void _submit();
  // Opens the password reset dialog (not while a sign-in runs).
  void _openReset();

  bool isWide() const { return wide_; }
  bool busy() const { return _busy; }
  // Set while the code step is shown.
  const std::optional<QString>& challengeToken() const { return _challengeToken; }
  // The message under the fields; empty when none is shown.
  QString error() const;
  // The till name the form would sign in with ("ZTK POS" when blank).
  QString tillNameShown() const;

  // A word from the sign-out that led here (an open sale it could not
  // keep), shown above the fields for as long as the screen is open.
  void showNotice(const QString& text);
  // The notice shown; empty when none.
  QString notice() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  class Attempt;

  QWidget* _brandPanel(bool compact = false);
  QWidget* _form();
  void applyLayout();
  void refresh();
  void setBusy(bool on);
  void setError(const std::optional<QString>& error);
  // The server asked for a second factor; none keeps the first step.
  void enterChallenge(const std::optional<QString>& token);
  void useDifferentAccount();
  void toggleShowPassword();
  void updatePasswordEcho();
  void updateTillNameRow();
  // A reset dialog forgot the remembered sign-in of this till.
  void forgetRememberedSignIn();

  PosStore& store_;
  std::function<void()> onSessionChanged_;

  bool _busy = false;
  bool _remember = false;
  bool _showPassword = false;
  bool _showTillName = false;
  std::optional<QString> _error;
  std::optional<QString> _challengeToken;
  // The password field holds the stored password (or what is left of it
  // after edits). It is never shown in clear.
  bool passwordIsRemembered_ = false;
  bool wide_ = true;

  QWidget* brand_ = nullptr;
  QWidget* compactBrand_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QSpacerItem* above_ = nullptr;
  QSpacerItem* below_ = nullptr;
  QWidget* formRow_ = nullptr;
  QWidget* form_ = nullptr;

  QLabel* heading_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QWidget* passwordStep_ = nullptr;
  QWidget* codeStep_ = nullptr;
  ZtkTextField* _email = nullptr;
  ZtkTextField* _password = nullptr;
  ZtkButton* showPassword_ = nullptr;
  QCheckBox* remember_ = nullptr;
  ZtkButton* forgot_ = nullptr;
  ZtkTextField* _code = nullptr;
  ZtkButton* otherAccount_ = nullptr;
  QWidget* noticeBox_ = nullptr;
  InlineAlert* notice_ = nullptr;
  QWidget* alertBox_ = nullptr;
  InlineAlert* alert_ = nullptr;
  ZtkButton* submit_ = nullptr;
  QWidget* tillRow_ = nullptr;
  ElidedLabel* tillRowText_ = nullptr;
  IconView* tillChevron_ = nullptr;
  ZtkTextField* _tillName = nullptr;
};
