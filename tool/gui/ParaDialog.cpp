#include "ParaDialog.h"

#include "ui_ParaDialog.h"

#include <QLineEdit>

namespace {

QString hexText(uint32_t value) { return QString::asprintf("0x%X", value); }

// C's notation ("0x" hexadecimal, a leading "0" octal, else decimal) in the
// signed 32-bit range, kept as its 32-bit pattern; 0 when the text is none.
uint32_t number(const QLineEdit *edit) {
  return static_cast<uint32_t>(edit->text().toInt(nullptr, 0));
}

}  // namespace

ParaDialog::ParaDialog(QWidget *parent) : QDialog(parent), ui_(new Ui::ParaDialog) {
  ui_->setupUi(this);
}

ParaDialog::~ParaDialog() { delete ui_; }

void ParaDialog::setValues(uint32_t command, uint32_t parameter, uint32_t length) {
  ui_->lineEditCmd->setText(hexText(command));
  ui_->lineEditPara->setText(hexText(parameter));
  ui_->lineEditLen->setText(hexText(length));
}

void ParaDialog::on_pushButtonOk_clicked() {
  accepted_ = true;
  command_ = number(ui_->lineEditCmd);
  parameter_ = number(ui_->lineEditPara);
  length_ = number(ui_->lineEditLen);
  close();
}

void ParaDialog::on_pushButtonCancel_clicked() { close(); }
