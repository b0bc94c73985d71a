-- Tables of the local store. The skeleton database "wrenny.sqlite" is built
-- from this file at build time; the program never creates these tables.
-- The store inserts rows with value lists that name no columns, so the column
-- order of every table is binding. Keys marked AUTOINCREMENT keep their counter
-- in sqlite_sequence (reset for the portfolio tables before a resynchronisation).
--
-- Only tables here: the secondary indexes are in indexes.sql, chosen so that
-- they leave every result of the store as it is on these plain tables.

CREATE TABLE portfolio (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  portfolio_type INTEGER,
  customer_no INTEGER,
  user_no INTEGER,
  teacher_no INTEGER,
  study_code TEXT,
  product_code TEXT,
  thumb_file_name TEXT,
  thumb_path TEXT,
  message TEXT,
  user_share_yn TEXT,
  share_yn TEXT,
  share_heart_count INTEGER,
  regist_dt TEXT,
  upload_seq INTEGER,
  upload_dt TEXT
);

CREATE TABLE portfolio_resource (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  pf_seq INTEGER,
  resource_code TEXT,
  resource_type INTEGER,
  file_name TEXT,
  org_file_name TEXT,
  file_path TEXT,
  regist_dt TEXT,
  upload_seq INTEGER,
  upload_dt TEXT
);

CREATE TABLE LOCAL_PORTFOLIO (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  portfolio_type INTEGER,
  customer_no INTEGER,
  user_no INTEGER,
  teacher_no INTEGER,
  study_code TEXT,
  product_code TEXT,
  thumb_file_name TEXT,
  thumb_path TEXT,
  message TEXT,
  user_share_yn TEXT,
  share_yn TEXT,
  share_heart_count INTEGER,
  regist_dt TEXT,
  upload_seq INTEGER,
  upload_dt TEXT
);

CREATE TABLE LOCAL_PORTFOLIO_RESOURCE (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  pf_seq INTEGER,
  resource_code TEXT,
  resource_type INTEGER,
  file_name TEXT,
  org_file_name TEXT,
  file_path TEXT,
  regist_dt TEXT,
  upload_seq INTEGER,
  upload_dt TEXT
);

CREATE TABLE portfolio_scrap (
  seq INTEGER PRIMARY KEY,
  customer_no INTEGER,
  teacher_no INTEGER,
  study_code TEXT,
  product_code TEXT,
  regist_dt TEXT,
  upload_seq INTEGER,
  scrap_dt TEXT
);

CREATE TABLE DELETE_STUDY_PORTFOLIO (
  pf_seq INTEGER,
  customer_no INTEGER
);

CREATE TABLE customer (
  customer_no INTEGER,
  teacher_no INTEGER,
  name TEXT,
  age INTEGER,
  contact TEXT,
  gender INTEGER,
  remain_addr TEXT,
  profile_url TEXT,
  p_name TEXT,
  user_no INTEGER
);

CREATE TABLE user_info (
  customer_no INTEGER,
  user_no INTEGER,
  p_name TEXT
);

CREATE TABLE delivery (
  customer_no INTEGER,
  product_no TEXT,
  product_kind TEXT,
  product_code TEXT,
  product_name TEXT,
  status INTEGER
);

CREATE TABLE product_info (
  product_code TEXT,
  product_name TEXT,
  product_order INTEGER,
  thumb_path TEXT,
  season_code INTEGER,
  product_url TEXT,
  update_dt TEXT,
  download_dt TEXT,
  season_code_name TEXT
);

CREATE TABLE study_info (
  study_code TEXT,
  season_code TEXT,
  product_code TEXT,
  study_type INTEGER,
  goal_type INTEGER,
  activity_type INTEGER,
  day_order INTEGER,
  study_order INTEGER,
  study_title TEXT
);

CREATE TABLE study_resource (
  resource_code TEXT,
  study_code TEXT,
  product_code TEXT,
  content TEXT,
  resource_image TEXT,
  resource_voice TEXT,
  resource_movie TEXT
);

CREATE TABLE result_study (
  seq INTEGER PRIMARY KEY,
  customer_no INTEGER,
  product_code TEXT,
  study_code TEXT,
  start_dt TEXT,
  end_dt TEXT,
  study_count INTEGER,
  regist_dt TEXT,
  upload_seq INTEGER,
  upload_dt TEXT
);

CREATE TABLE result_resource (
  seq INTEGER PRIMARY KEY,
  rs_seq INTEGER,
  customer_no INTEGER,
  product_code TEXT,
  study_code TEXT,
  resource_code TEXT,
  study_result_code TEXT,
  regist_dt TEXT,
  upload_seq INTEGER,
  upload_dt TEXT
);

CREATE TABLE notice (
  notice_seq INTEGER,
  title TEXT,
  content_url TEXT,
  top_yn TEXT,
  create_dt TEXT,
  update_dt TEXT,
  check_yn TEXT
);

CREATE TABLE memo (
  seq INTEGER PRIMARY KEY,
  teacher_no INTEGER,
  customer_no INTEGER,
  message TEXT,
  regist_dt TEXT,
  memo_type INTEGER
);

CREATE TABLE message_chat (
  seq INTEGER PRIMARY KEY,
  customer_no INTEGER,
  user_no INTEGER,
  teacher_no INTEGER,
  message_type INTEGER,
  message TEXT,
  regist_dt TEXT,
  upload_seq INTEGER,
  upload_dt TEXT,
  read_yn TEXT
);

CREATE TABLE message_praise (
  seq INTEGER PRIMARY KEY,
  customer_no INTEGER,
  user_no INTEGER,
  teacher_no INTEGER,
  study_code TEXT,
  message_type INTEGER,
  message TEXT,
  image_file_name TEXT,
  image_path TEXT,
  voice_file_name TEXT,
  voice_path TEXT,
  heart_yn TEXT,
  check_yn TEXT,
  regist_dt TEXT,
  upload_seq INTEGER,
  upload_dt TEXT
);

CREATE TABLE visit_report (
  seq INTEGER PRIMARY KEY,
  customer_no INTEGER,
  teacher_no INTEGER,
  schedule_type INTEGER,
  product_code TEXT,
  week_order INTEGER,
  season_code TEXT,
  message TEXT,
  result_message TEXT,
  visit_dt TEXT,
  regist_dt TEXT,
  upload_seq INTEGER,
  upload_dt TEXT
);

CREATE TABLE visit_result (
  seq INTEGER PRIMARY KEY,
  vr_seq INTEGER,
  customer_no INTEGER,
  product_code TEXT,
  week_order INTEGER,
  report_item_code TEXT,
  report_result_code TEXT,
  regist_dt TEXT
);

CREATE TABLE study_config (
  seq INTEGER PRIMARY KEY,
  customer_no INTEGER,
  study_config_type INTEGER
);

CREATE TABLE WORD_GAME (
  customer_no INTEGER,
  high_score INTEGER,
  step1_high_score INTEGER,
  step2_high_score INTEGER,
  step3_high_score INTEGER,
  step4_high_score INTEGER,
  step5_high_score INTEGER,
  step6_high_score INTEGER,
  create_dt TEXT,
  update_dt TEXT
);

CREATE TABLE DB_VERSION (
  version INTEGER
);
INSERT INTO DB_VERSION VALUES (1);
