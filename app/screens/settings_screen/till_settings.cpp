/*
 * Builds the till section as two stacked cards and saves the till's name from the first. The flag
 * saved_ decides the button's wording: a successful save sets it, an edit of the field clears it,
 * and refresh() carries it to the button. The information rows and the shortcut table are filled
 * once from SettingsTexts while the widget is constructed, so they do not follow later changes in
 * the store until the widget is made again.
 */
#include "screens/settings_screen/till_settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "screens/settings_screen/settings_parts.h"
#include "screens/settings_screen/settings_texts.h"
#include "store/pos_store.h"
#include "theme/colors.h"
#include "theme/text.h"
#include "ui/button.h"
#include "ui/flow_layout.h"
#include "ui/key_cap.h"
#include "ui/section_card.h"
#include "ui/text_field.h"

TillSettings::TillSettings(PosStore& store, std::function<void()> onSaved, QWidget* parent)
    : QWidget(parent), store_(store), onSaved_(std::move(onSaved)) {
  setObjectName(QStringLiteral("tillSettings"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(tillCard());
  column->addWidget(shortcutsCard());
  // Has to come after tillCard(), which creates the button that refresh() writes to.
  refresh();
}

QWidget* TillSettings::tillCard() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  _name = new ZtkTextField(QStringLiteral("Till name"));
  _name->setObjectName(QStringLiteral("tillName"));
  _name->setHelperText(
      QStringLiteral("Shown at sign-in and on the status bar, e.g. \"Front "
                     "counter\"."));
  // Filled before textEdited is connected below, so showing the stored name cannot run the edit
  // handler.
  _name->setText(store_.deviceName());
  row->addWidget(_name, 1, Qt::AlignTop);
  saveButton_ = new ZtkButton(ZtkButton::Kind::Filled, QStringLiteral("Save"));
  saveButton_->setObjectName(QStringLiteral("tillNameSave"));
  saveButton_->setFixedHeight(50);
  saveButton_->setMinimumWidth(96);
  // Level with the field's box, under the room its floating label takes.
  auto* buttonColumn = new QVBoxLayout;
  buttonColumn->setContentsMargins(0, 8, 0, 0);
  buttonColumn->addWidget(saveButton_);
  buttonColumn->addStretch(1);
  row->addLayout(buttonColumn);
  column->addLayout(row);
  // An edit puts both the "Saved" wording and an earlier error out of date, so both go at the
  // first change.
  connect(_name, &ZtkTextField::textEdited, this, [this] {
    saved_ = false;
    _name->setErrorText(QString());
    refresh();
  });
  connect(saveButton_, &QAbstractButton::clicked, this, &TillSettings::save);

  column->addSpacing(16);
  for (const SettingsTexts::InfoRow& info : SettingsTexts::tillInfo(store_))
    column->addWidget(_info(info.label, info.value));

  auto* card = new SectionCard(QStringLiteral("Till"), body);
  card->setObjectName(QStringLiteral("tillCard"));
  return card;
}

QWidget* TillSettings::_info(const QString& label, const QString& value) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("tillInfo"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 6, 0, 6);
  line->setSpacing(12);
  auto* name = ZtkText::label(label, {.size = 13, .weight = 600, .color = ZtkColors::inkSoft});
  // Each row has its own layout, so only a shared fixed label width makes the values line up from
  // row to row.
  name->setFixedWidth(170);
  line->addWidget(name, 0, Qt::AlignTop);
  auto* shown = ZtkText::label(value, {.size = 14, .color = ZtkColors::ink});
  shown->setObjectName(QStringLiteral("tillInfoValue"));
  // Lets a value such as the device ID be selected and copied from the page.
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  shown->setWordWrap(true);
  line->addWidget(shown, 1, Qt::AlignTop);
  return row;
}

QWidget* TillSettings::shortcutsCard() {
  auto* body = new QWidget;
  auto* flow = new FlowLayout(body, 24, 6);
  for (const SettingsTexts::Shortcut& s : SettingsTexts::shortcuts()) {
    auto* entry = new QWidget;
    entry->setObjectName(QStringLiteral("shortcut"));
    // Fixed widths keep the entries in even columns: 120 px for the keys leaves 180 of the 300 for
    // the action.
    entry->setFixedWidth(300);
    auto* line = new QHBoxLayout(entry);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(0);
    auto* keys = new QWidget;
    keys->setFixedWidth(120);
    auto* keyRow = new QHBoxLayout(keys);
    keyRow->setContentsMargins(0, 0, 0, 0);
    keyRow->addWidget(new KeyCap(s.keys), 0, Qt::AlignLeft | Qt::AlignVCenter);
    line->addWidget(keys);
    auto* action = ZtkText::label(s.action, {.size = 14, .color = ZtkColors::ink});
    action->setObjectName(QStringLiteral("shortcutAction"));
    action->setWordWrap(true);
    line->addWidget(action, 1, Qt::AlignVCenter);
    // A long action wraps within the entry's width.
    entry->setFixedHeight(line->heightForWidth(300));
    flow->addWidget(entry);
  }
  auto* card = new SectionCard(QStringLiteral("Keyboard shortcuts"), body);
  card->setObjectName(QStringLiteral("shortcutsCard"));
  card->setSubtitle(QStringLiteral("Work the till without the mouse"));
  return card;
}

// On failure the typed text stays in the field with an error message, and neither the flag nor the
// callback is touched. On success the flag and the button are updated before the callback runs, so
// a callback that asks saved() gets true.
void TillSettings::save() {
  if (!store_.setDeviceName(_name->text())) {
    _name->setErrorText(
        QStringLiteral("The till name could not be saved on this till. Try again."));
    return;
  }
  _name->setErrorText(QString());
  saved_ = true;
  refresh();
  if (onSaved_) onSaved_();
}

void TillSettings::refresh() {
  saveButton_->setText(saved_ ? QStringLiteral("Saved") : QStringLiteral("Save"));
}
