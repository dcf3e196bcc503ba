#pragma once

#include <QString>
#include <QUrl>

namespace tallyforge::app {

// The donation page's address, fixed at build time (empty: the donation items do nothing).
QString donationAddress();
// Whether `address` is a page the donation item may open: a valid http or https URL.
bool isDonationPage(const QString& address);
// Whether this build offers the donation items and buttons: its address is a donation page.
// Without one they are hidden, not left to do nothing.
bool donationsOffered();

// Percent-encodes the UTF-8 bytes of `text` outside the characters a URL query may hold as they
// are (letters, digits and - . _ ~ ! $ ' ( ) * + , ; = : @ / ?). "&" is encoded too: inside a
// mail link's body it would end the body and start a header field.
QString percentEncodedForMailBody(const QString& text);

// "mailto:?subject=Tallyforge%20Donation&body=" + the encoded address; an invalid URL when that
// text does not form one.
QUrl donationMailLink(const QString& address);

// Opens the donation page in the desktop's browser; nothing when the address is empty or is not
// an http or https URL.
void donateWithPayPal();
// Opens a new mail in the desktop's mail program with the donation page's address as its body;
// nothing when the address is not a donation page.
void shareDonationLinkByEmail();

}  // namespace tallyforge::app
