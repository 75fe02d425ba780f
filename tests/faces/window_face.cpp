// SPDX-License-Identifier: MIT
// The window as a user drives it through the clipboard, for the tests that cross the faces. The
// key (UTF-8, as a terminal shows it, with the final line break a terminal's copy brings) is
// pasted into the key box and set; then
//   window_face KEY_FILE encode   pastes standard input into the encode box, clicks Encode and
//                                 copies the result box out to standard output;
//   window_face KEY_FILE decode   pastes standard input into the decode box, clicks Decode and
//                                 copies the decoded box out to standard output.
// Both sides of the clipboard are UTF-8 text.
#include "unit1.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace {

void Paste(QLineEdit* box, const QByteArray& utf8)
{
    QApplication::clipboard()->setText(QString::fromUtf8(utf8));
    box->setFocus();
    box->selectAll();
    box->paste();
}

QByteArray CopyOut(QLineEdit* box)
{
    QApplication::clipboard()->clear();
    box->selectAll();
    box->copy();
    return QApplication::clipboard()->text().toUtf8();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 3) {
        std::cerr << "usage: window_face KEY_FILE encode|decode\n";
        return 2;
    }
    QFile keyFile(QString::fromLocal8Bit(argv[1]));
    if (!keyFile.open(QIODevice::ReadOnly)) {
        std::cerr << "window_face: cannot read the key file\n";
        return 2;
    }
    std::cin >> std::noskipws;
    const std::string input{std::istreambuf_iterator<char>(std::cin),
                            std::istreambuf_iterator<char>()};
    const QByteArray text(input.data(), static_cast<qsizetype>(input.size()));

    TForm1 form;
    form.show();
    Paste(form.Edit5, keyFile.readAll() + "\n");
    form.Button3->click();
    const bool encode = std::string(argv[2]) == "encode";
    Paste(encode ? form.Edit1 : form.Edit2, text);
    (encode ? form.Button1 : form.Button2)->click();
    const QByteArray result = CopyOut(encode ? form.Edit3 : form.Edit4);
    std::fwrite(result.constData(), 1, static_cast<std::size_t>(result.size()), stdout);
    return 0;
}
