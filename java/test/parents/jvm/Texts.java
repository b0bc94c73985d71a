package parents.jvm;

import java.util.List;

/** Texts that must cross the boundary unchanged both ways. */
final class Texts {
    static final String ASCII = "plain text 123 & # ?";
    static final String KOREAN = "오늘도 잘했어요, 우리 아이!";
    static final String EMOJI = "hearts \uD83D\uDC96 and a rocket \uD83D\uDE80";
    static final String WITH_NUL = "before\u0000after";
    static final List<String> SAMPLES = List.of("", ASCII, KOREAN, EMOJI, WITH_NUL, KOREAN + EMOJI + WITH_NUL);

    private Texts() {}
}
