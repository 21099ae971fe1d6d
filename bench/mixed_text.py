"""Writes the mixed text the typing benchmarks type, the same on every run.

  mixed_text.py --length N [--latin1-only] --out FILE

Sentences of English words with capitals, digits and ASCII punctuation
(shifted and not), line ends every few sentences, and words with Latin-1
letters and in Cyrillic among them: on a US keymap the Latin-1 letters and
the Cyrillic ones (15 keysyms in all) are on no key, so typing the text needs
more spare keycodes than a program should take at once. With
--latin1-only the Cyrillic words are left out, and the 8 Latin-1 letters fit
in the spare keycodes a program takes. Exactly N characters (code points),
ending at a word's end or cut there.
"""
import argparse

ASCII_WORDS = ("the quick brown fox jumps over lazy dog while seven wizards quietly pack boxes of "
               "liquor and jam for a journey to the north by night with 42 friends on board").split()
PUNCTUATION = [",", ",", ";", ":", " -", " (see 3.1)", " [x]", " {y}", " \"so\"", " 'it'", " @home",
               " #7", " 50%", " a&b", " x*y", " 1+2=3", " ~/tmp", " a|b", " <tag>", " $9.99", " ^_^"]
ENDINGS = [".", ".", ".", "!", "?", "..."]
# Latin-1 letters: é è à ç ü ö ß ñ.
LATIN1_WORDS = ["café", "élève", "voilà", "façade", "Müller", "schön", "Straße", "señor", "déjà", "über"]
# Cyrillic letters: п р и в е т and П.
CYRILLIC_WORDS = ["привет", "Привет", "ветер", "твери"]


class Lcg:
    """A fixed sequence of numbers, the same in every Python."""

    def __init__(self, seed):
        self.state = seed

    def below(self, n):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % 2**64
        return (self.state >> 33) % n


def words(random, cyrillic):
    """An endless run of words and punctuation, as one string per piece."""
    sentence = 0
    while True:
        count = 5 + random.below(9)
        for i in range(count):
            roll = random.below(100)
            if roll < 8:
                word = LATIN1_WORDS[random.below(len(LATIN1_WORDS))]
            elif roll < 12 and cyrillic:
                word = CYRILLIC_WORDS[random.below(len(CYRILLIC_WORDS))]
            else:  # capitals on ASCII words only, so the other letters stay these few
                word = ASCII_WORDS[random.below(len(ASCII_WORDS))]
                if i == 0:
                    word = word[0].upper() + word[1:]
                elif random.below(10) == 0:
                    word = word.upper()
            yield word
            if i < count - 1:
                if random.below(6) == 0:
                    yield PUNCTUATION[random.below(len(PUNCTUATION))]
                yield " "
        yield ENDINGS[random.below(len(ENDINGS))]
        sentence += 1
        yield "\n" if sentence % 4 == 0 else " "


def mixed_text(length, cyrillic=True):
    out, size = [], 0
    for piece in words(Lcg(12), cyrillic):
        if size + len(piece) > length:
            out.append(piece[: length - size])
            break
        out.append(piece)
        size += len(piece)
    return "".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--length", type=int, default=10000, help="characters (code points)")
    parser.add_argument("--latin1-only", action="store_true", help="no Cyrillic words")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with open(args.out, "w", encoding="utf-8", newline="") as f:
        f.write(mixed_text(args.length, cyrillic=not args.latin1_only))


if __name__ == "__main__":
    main()
