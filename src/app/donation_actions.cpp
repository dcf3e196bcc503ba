/*
 * Checks that the address built into the program is a web page, then opens either that page or a
 * mail draft carrying it. Both actions run the check again at each call and quietly return when it
 * fails. The mail path also percent-encodes the address so that it survives as the body of a
 * mailto link.
 */
#include "app/donation_actions.h"

#include <QDesktopServices>

namespace tallyforge::app {
namespace {

// Bytes above 127 match no range and no case, so a multi-byte UTF-8 character is encoded whole.
// '%' is not kept either: "%20" in an address becomes "%2520", which the mail program decodes back
// to "%20".
bool keptInMailBody(unsigned char byte) {
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'))
        return true;
    switch (byte) {
        case '-':
        case '.':
        case '_':
        case '~':
        case '!':
        case '$':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case ';':
        case '=':
        case ':':
        case '@':
        case '/':
        case '?':
            return true;
        default:
            return false;
    }
}

}  // namespace

QString donationAddress() {
    return QStringLiteral(TALLYFORGE_DONATION_URL);
}

QString percentEncodedForMailBody(const QString& text) {
    static const char digits[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString encoded;
    encoded.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // Plain char may be signed; without the cast, 0xC3 would turn negative and the shift below
        // would index outside the digits.
        const auto byte = static_cast<unsigned char>(c);
        if (keptInMailBody(byte)) {
            encoded += QLatin1Char(static_cast<char>(byte));
        } else {
            // High half first: '&' is 0x26 and becomes "%26".
            encoded += QLatin1Char('%');
            encoded += QLatin1Char(digits[byte >> 4]);
            encoded += QLatin1Char(digits[byte & 0xF]);
        }
    }
    return encoded;
}

QUrl donationMailLink(const QString& address) {
    const QUrl link(
        QStringLiteral("mailto:?subject=Tallyforge%20Donation&body=") + percentEncodedForMailBody(address),
        QUrl::StrictMode);
    return link.isValid() ? link : QUrl();
}

bool isDonationPage(const QString& address) {
    if (address.isEmpty()) return false;
    const QUrl page(address, QUrl::StrictMode);
    // Only a web page: a build setting that named a file or another scheme would launch something else.
    return page.isValid() &&
           (page.scheme() == QLatin1String("https") || page.scheme() == QLatin1String("http"));
}

bool donationsOffered() {
    return isDonationPage(donationAddress());
}

void donateWithPayPal() {
    const QString address = donationAddress();
    if (!isDonationPage(address)) return;
    QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

void shareDonationLinkByEmail() {
    const QString address = donationAddress();
    if (!isDonationPage(address)) return;
    const QUrl link = donationMailLink(address);
    if (link.isValid()) QDesktopServices::openUrl(link);
}

}  // namespace tallyforge::app
