/*
 * Converts between the "Main" section of an IniDocument and ProfileData. writeProfile stores the
 * model key and then one integer per catalog setting. readProfile first compares the model key,
 * then walks allSettings in the same order, and uses a Reader to turn each key's text, or its
 * default, into a value. The Reader keeps the first key that fails, along with a value above its
 * maximum when that is the cause. readProfile turns that into a DataError that holds no data at
 * all.
 */
#include "ProfileFormat.h"

#include <cmath>

namespace tonvara {

namespace {

// The limits of a signed 16-bit integer. integerFromText checks them after rounding.
constexpr int kIntegerMin = -32768;
constexpr int kIntegerMax = 32767;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Strips only spaces and tabs: " 12\t" becomes "12", but "12\r" keeps its CR and then fails the
// exact-length check in roundedNumber.
QByteArrayView trimBlanks(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A plain decimal: optional sign, digits, optional fraction. Rounded halves to even.
std::optional<double> roundedNumber(QByteArrayView text)
{
    text = trimBlanks(text);
    qsizetype i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    qsizetype digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0 || i != text.size())
        return std::nullopt;
    bool ok = false;
    const double number = text.toByteArray().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    // For example, "2.5" gives 2, "3.5" gives 4 and "-0.5" gives -0, which inRange later casts to
    // 0.
    return std::nearbyint(number); // the default rounding mode rounds halves to even
}

// Compares the double with the limits before the int cast, so the cast never sees a value outside
// the int range. An empty input stays empty.
std::optional<int> inRange(std::optional<double> number, int low, int high)
{
    if (!number || *number < low || *number > high)
        return std::nullopt;
    return int(*number);
}

// Reads the value of one key with its default, converts it and records the first failure.
class Reader
{
  public:
    // Holds a reference to the document, so a Reader must not outlive it.
    explicit Reader(const IniDocument &doc) : m_doc(doc) {}

    QByteArray text(QByteArrayView key, QByteArrayView fallback) const
    {
        return m_doc.value(kProfileSection, key).value_or(fallback.toByteArray());
    }

    // The first failure wins. After any key has failed, later calls return T{} without converting
    // anything, so failedKey names the earliest bad key in allSettings order.
    template <typename T>
    T take(QByteArrayView key, QByteArrayView fallback, std::optional<T> (*convert)(QByteArrayView))
    {
        if (failed())
            return T{};
        const std::optional<T> result = convert(text(key, fallback));
        if (!result) {
            m_failedKey = key.toByteArray();
            return T{};
        }
        return *result;
    }

    // A value that converts but lies outside low..high fails too; above high, the failure
    // keeps the value as written and the maximum, so that the refusal can say so.
    template <typename T>
    T takeWithin(QByteArrayView key, QByteArrayView fallback,
                 std::optional<T> (*convert)(QByteArrayView), int low, int high)
    {
        // Example: "Music0.0= 99.4 " with a maximum of 20 converts to 99, which is above 20.
        // failedKey becomes "Music0.0", beyondValue becomes the trimmed text "99.4" and
        // beyondMaximum becomes 20.
        const T value = take<T>(key, fallback, convert);
        if (failed() || (int(value) >= low && int(value) <= high))
            return value;
        m_failedKey = key.toByteArray();
        // A value below low, such as "-1" for InputSelect, fails without filling the beyond
        // fields, so no refusal speaks of a maximum.
        if (int(value) > high) {
            m_beyondValue = trimBlanks(text(key, fallback)).toByteArray();
            m_beyondMaximum = high;
        }
        return value;
    }

    void fail(QByteArrayView key)
    {
        if (!failed())
            m_failedKey = key.toByteArray();
    }
    // An empty m_failedKey stands for no failure, which holds because every catalog key is
    // non-empty.
    bool failed() const { return !m_failedKey.isEmpty(); }
    QByteArray failedKey() const { return m_failedKey; }
    QByteArray beyondValue() const { return m_beyondValue; }
    int beyondMaximum() const { return m_beyondMaximum; }

  private:
    const IniDocument &m_doc;
    QByteArray m_failedKey;
    QByteArray m_beyondValue;
    // -1 matches the default of ProfileCheck::beyondMaximum, which means no value above a maximum.
    int m_beyondMaximum = -1;
};

QByteArray keyOf(const SettingId &setting)
{
    return QByteArray::fromStdString(settingKey(setting));
}

} // namespace

QByteArray cellKey(TableId table, int row, int slot)
{
    return keyOf(SettingId::cell(table, row, slot));
}

// Uses allSettings order, the same order that writeProfile and readProfile walk.
QList<QByteArray> profileValueKeys()
{
    QList<QByteArray> keys;
    for (const SettingId &setting : allSettings())
        keys.append(keyOf(setting));
    return keys;
}

std::optional<std::uint8_t> byteFromText(QByteArrayView text)
{
    // " 254.6 " rounds to 255 and is accepted. "255.5" rounds half to even, to 256, and is
    // refused.
    const std::optional<int> value = inRange(roundedNumber(text), 0, 255);
    if (!value)
        return std::nullopt;
    return std::uint8_t(*value);
}

std::optional<int> integerFromText(QByteArrayView text)
{
    return inRange(roundedNumber(text), kIntegerMin, kIntegerMax);
}

std::optional<bool> onOffFromText(QByteArrayView text)
{
    // Accepts the names "True" and "False" as sameIniName compares them. Any other text must pass
    // the same numeric scan, so "abc" is refused and "-0" is off.
    const QByteArrayView word = trimBlanks(text);
    if (sameIniName(word, "True"))
        return true;
    if (sameIniName(word, "False"))
        return false;
    if (!roundedNumber(word))
        return std::nullopt;
    // Compared before rounding: 0.4 is a number other than zero, so it is on.
    return word.toByteArray().toDouble() != 0.0;
}

void writeProfile(const ProfileData &profile, IniDocument &doc)
{
    doc.setValue(kProfileSection, kModelKey, kModelName);
    for (const SettingId &setting : allSettings())
        doc.setValue(kProfileSection, keyOf(setting), QByteArray::number(profile.valueOf(setting)));
}

ProfileCheck readProfile(const IniDocument &doc)
{
    ProfileCheck check;
    Reader reader(doc);
    // A file without the model key gets kMissingModel, which differs from kModelName, so it is
    // reported as a ModelMismatch and not as a DataError.
    if (reader.text(kModelKey, kMissingModel) != kModelName) {
        check.status = ProfileStatus::ModelMismatch;
        return check;
    }

    ProfileData &data = check.data;
    for (const SettingId &setting : allSettings()) {
        const QByteArray key = keyOf(setting);
        // A missing key is recorded here but is still converted below from its default text, so a
        // missing key never fails.
        if (!doc.value(kProfileSection, key))
            check.missingKeys.append(key);
        const int maximum = settingMaximum(setting);
        int value = 0;
        switch (setting.kind) {
        case SettingKind::Cell:
            // A byte above the slider's top would reach the target on the next Upload.
            value = reader.takeWithin<std::uint8_t>(key, "0", byteFromText, 0, maximum);
            break;
        case SettingKind::InputSelect:
            value = reader.takeWithin<int>(key, "0", integerFromText, 0, maximum);
            break;
        case SettingKind::Exciter:
        case SettingKind::Mute:
        case SettingKind::Lock:
            value = reader.take<bool>(key, "0", onOffFromText) ? 1 : 0;
            break;
        case SettingKind::VolSet:
            if (setting.field == VolField::Mode)
                value = reader.takeWithin<int>(key, "0", integerFromText, 0, maximum);
            else
                value = reader.takeWithin<std::uint8_t>(
                    key, setting.field == VolField::Max ? "80" : "0", byteFromText, 0, maximum);
            break;
        }
        data.setValueOf(setting, value);
        // The window keeps minimum <= maximum; a pair it could never have saved is not guessed
        // at (and the minimum is the key named).
        if (setting.kind == SettingKind::VolSet && setting.field == VolField::Max &&
            !reader.failed() && data.vol[setting.group].minLevel > data.vol[setting.group].maxLevel)
            reader.fail(keyOf(SettingId::vol(setting.group, VolField::Min)));
    }

    // On failure the data and missing keys are reset, so a caller cannot apply any part of a file
    // that failed its check.
    if (reader.failed()) {
        check.status = ProfileStatus::DataError;
        check.failedKey = reader.failedKey();
        check.failedLine = doc.lineOf(kProfileSection, check.failedKey);
        check.beyondValue = reader.beyondValue();
        check.beyondMaximum = reader.beyondMaximum();
        check.data = ProfileData();
        check.missingKeys.clear();
        return check;
    }
    check.status = ProfileStatus::Ok;
    return check;
}

} // namespace tonvara
