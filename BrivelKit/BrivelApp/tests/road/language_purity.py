"""One language at a time: the texts a screen shows must all be in its interface language.

impure_texts(texts, language) takes the texts of one screen (names and descriptions of its
controls, as the accessibility bus reports them) and returns those that do not belong:
- English interface: any Cyrillic letter.
- Russian interface: any word in Latin letters that is not a name the product keeps in every
  language (Brivel, Google Drive, H.264, key names, ...).
Texts the user brought (a project's title, a device's or a window's name) are not the
interface's: pass them in `user_texts` and they are left out.
"""

import re

CYRILLIC = re.compile("[\u0400-\u04ff]")

# Names kept as they are in the Russian interface: products, formats, standards, system
# components and key names. Longer names first, so "Brivel Cloud" goes before "Brivel".
NAMES = sorted(
    [
        "Brivel Cloud", "Brivel", "Google Drive", "Google", "Drive", "Whisper",
        "H.264", "MPEG-4", "MP4", "M4A", "AAC", "JPEG", "PNG", "HEX", "HD", "RGB",
        "X11", "Xorg", "Wayland", "PulseAudio", "PipeWire", "AT-SPI", "MIT-SHM", "Composite",
        "DAMAGE", "RANDR", "Linux", "video", "GTK", "OAuth",
        "Ctrl", "Alt", "Shift", "Esc", "Tab", "Enter", "Space", "Delete", "Backspace",
        "English",  # the language's own name in the language menu
        "GB", "MB", "KB",
    ],
    key=len,
    reverse=True,
)

# The Russian language's own name, which the English interface's language choice shows as is.
ENGLISH_NAMES = ["Русский"]

# A word in Latin letters: two or more letters, or a single one glued to digits ("1,5x" keeps
# its "x" as a sign, so single letters are not words).
LATIN_WORD = re.compile(r"[A-Za-z][A-Za-z'’-]*[A-Za-z]")


# A web address ("brivel.app", "https://brivel.app/account") is a name in every language.
ADDRESS = re.compile(r"(?:https?://)?(?<![A-Za-z0-9.])[a-z0-9-]+(?:\.[a-z0-9-]+)*\.[a-z]{2,}(?:/\S*)?")


# A colour written in hex ("#1dd1a1") is a code, not a word.
HEX_COLOUR = re.compile(r"#[0-9A-Fa-f]{3,8}\b")


def _without_names(text):
    text = HEX_COLOUR.sub(" ", ADDRESS.sub(" ", text))
    for name in NAMES:
        text = re.sub(r"(?<![A-Za-z])" + re.escape(name) + r"(?![A-Za-z])", " ", text)
    return text


def foreign_words(text, language):
    """The parts of `text` that are not in `language` ("english" or "russian")."""
    if language == "english":
        for name in ENGLISH_NAMES:
            text = text.replace(name, " ")
        return CYRILLIC.findall(text)
    if language == "russian":
        return LATIN_WORD.findall(_without_names(text))
    raise ValueError("unknown interface language: %r" % (language,))


def impure_texts(texts, language, user_texts=()):
    """[(text, foreign parts)] for every text of `texts` that leaks another language."""
    ignored = {t for t in user_texts if t}
    found = []
    for text in texts:
        if not text or text in ignored:
            continue
        for user in ignored:
            text = text.replace(user, " ")
        parts = foreign_words(text, language)
        if parts:
            found.append((text, parts))
    return found


if __name__ == "__main__":
    # The check's own cases: python3 language_purity.py
    assert impure_texts(["Export failed: disk full"], "english") == []
    assert impure_texts(["Ошибка экспорта"], "english")
    assert impure_texts(["English", "Русский"], "english") == []
    assert impure_texts(["Загрузить в Brivel Cloud", "Google Drive", "1,25x", "H.264, AAC"], "russian") == []
    assert impure_texts(["Окно", "Window"], "russian") == [("Window", ["Window"])]
    assert impure_texts(["Не удалось: Signed out."], "russian") == [("Не удалось: Signed out.", ["Signed", "out"])]
    assert impure_texts(["Запись «Demo take»"], "russian", user_texts=["Demo take"]) == []
    assert impure_texts(["brivel.app", "Откройте https://brivel.app/account"], "russian") == []
    assert impure_texts(["#1dd1a1", "#FFF"], "russian") == []
    assert impure_texts(["Brivelish"], "russian") == [("Brivelish", ["Brivelish"])]
    print("language_purity: ok")
