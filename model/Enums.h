#pragma once
// Integer enumerations shared by the store, the server client, the facade and
// the bridge. Their numbers are stored in the database, sent to the servers and
// received from the screens as ints, and none of them is limited to its named
// values: the screens and the server may hand over any int, which is stored,
// filtered on or passed on unchanged. So each has the fixed underlying type
// int, which makes every int a valid value of it (an enumeration without a
// fixed type holds only the values of its enumerators' bit range; another
// value is undefined behaviour, and sanitizers abort on it).

enum MEMBER_TYPE : int { MEMBER_CHILD = 1, MEMBER_TEACHER = 2, MEMBER_PARENT = 3 };

enum PORTFOLIO_TYPE : int { PORTFOLIO_STUDY = 1, PORTFOLIO_FREE = 2 };

// Which portfolios of a child a list shows; any other value selects the free
// portfolios whose share_yn is "Y".
enum PORTFOLIO_SHARE_TYPE : int {
    SHARE_PARENT_FREE = 1,
    SHARE_STUDY = 2,
    SHARE_TEACHER_FREE = 3,
    SHARE_CHILD_FREE = 4,
};

// Activity kind of a study unit; 0 means none.
enum ACTIVITY_TYPE : int {
    ACTIVITY_NONE = 0,
    ACTIVITY_WORD = 1,
    ACTIVITY_DRAW = 2,
    ACTIVITY_SPEAK = 3,
    ACTIVITY_SENTENCE = 4,
};

enum STUDY_TYPE : int {
    STUDY_WATCH_ME = 1,
    STUDY_LISTEN_TO_ME = 2,
    STUDY_PLAY_WITH_ME = 3,
    STUDY_SING_WITH_ME = 4,
    STUDY_WATCH_ME_PLUS = 5,
    STUDY_LISTEN_TO_ME_PLUS = 6,
    STUDY_PLAY_WITH_ME_PLUS = 7,
    STUDY_SING_WITH_ME_PLUS = 8,
};

enum GOAL_TYPE : int {
    GOAL_WORD_UNDERSTANDING = 1,
    GOAL_CONTENT_UNDERSTANDING = 2,
    GOAL_WORD_EXPRESSION = 3,
    GOAL_SENTENCE_UNDERSTANDING = 4,
    GOAL_COMMUNICATION = 5,
    GOAL_SENTENCE_EXPRESSION = 6,
};

enum RESOURCE_TYPE : int { RESOURCE_IMAGE = 1, RESOURCE_MOVIE = 2 };

// Kinds that come from the screens and the server and are passed through
// unchanged; the records' default is 1.
enum MEMO_TYPE : int { MEMO_TYPE_DEFAULT = 1 };
enum MESSAGE_CHAT_TYPE : int { MESSAGE_CHAT_TYPE_DEFAULT = 1 };
enum STUDY_CONFIG_TYPE : int { STUDY_CONFIG_TYPE_DEFAULT = 1 };
