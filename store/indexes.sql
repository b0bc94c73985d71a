-- Secondary indexes of the local store, applied by the skeleton generator
-- after the tables of schema.sql, with the planner statistics at the end.
--
-- Every index here leaves each statement's result as it is on the plain
-- tables. On plain tables every statement reads its tables in stored (rowid)
-- order, the first table of a join on the outside; rows that an ORDER BY does
-- not separate, rows of a statement without ORDER BY and the non-aggregated
-- columns of an aggregate all follow that order. An index keeps it when a
-- statement binds every column of the index by equality: its entries of one
-- key are kept in rowid order, so the rows come as the plain scan would
-- yield them, only without the rows that do not match. Hence:
-- - indexes over columns that the statements compare with "=" (or with a
--   correlated "=") only; no index over a column that is sorted on, grouped
--   on or compared by range (regist_dt, create_dt, notice_seq, season_code),
--   save one: a descending time after the bound columns, which yields rows
--   of equal time in rowid order, as the stable sort of the plain tables
--   does (result_study_book_time);
-- - where an index has more columns, every statement that can use it binds
--   all of them, or orders by seq (unique) anyway, or only sums and counts,
--   or the columns after the bound ones start with the INTEGER PRIMARY KEY
--   (the rowid itself), so that what follows only covers and never reorders;
-- - no index that would make the planner put the other table of a join on
--   the outside for a statement whose result depends on row order (a
--   product-code index on study_info would);
-- - the statistics at the end change only the plans of statements that sum
--   and count.
-- The inner table of a join must have one row per join key: on the plain
-- tables SQLite reaches the inner rows through an automatic index built per
-- statement from the columns that statement needs, so rows sharing a key come
-- in an order of their other columns that no stored index can give for every
-- statement. customer_no in customer (putCustomerList updates an existing
-- child) and upload_seq in portfolio_scrap (putPortfolioScrap refuses a
-- second scrap) are kept unique by the store; study_code in study_info is
-- unique in the catalogue (a unit code names one unit).
-- tests/store/IndexEquivalenceTest.cpp reads a family through every reader
-- on the plain tables and on the generated skeleton and compares them.

-- Child tables by their parent key.
CREATE INDEX portfolio_resource_pf ON portfolio_resource (pf_seq);
CREATE INDEX local_portfolio_resource_pf ON LOCAL_PORTFOLIO_RESOURCE (pf_seq);
CREATE INDEX result_resource_rs ON result_resource (rs_seq);
CREATE INDEX visit_result_vr ON visit_result (vr_seq);

-- Portfolios: a child's portfolios, the server number (upload marker), the
-- scraps by server number and teacher, the removal markers.
CREATE INDEX portfolio_customer ON portfolio (customer_no);
CREATE INDEX portfolio_upload ON portfolio (upload_seq);
CREATE INDEX local_portfolio_customer ON LOCAL_PORTFOLIO (customer_no);
CREATE INDEX portfolio_scrap_upload ON portfolio_scrap (upload_seq);
CREATE INDEX portfolio_scrap_teacher ON portfolio_scrap (teacher_no);
CREATE INDEX delete_study_portfolio_pf ON DELETE_STUDY_PORTFOLIO (pf_seq);
CREATE INDEX delete_study_portfolio_customer ON DELETE_STUDY_PORTFOLIO (customer_no);

-- Family, catalogue, deliveries and settings by their lookup keys.
CREATE INDEX customer_no_index ON customer (customer_no);
CREATE INDEX customer_user ON customer (user_no);
CREATE INDEX customer_teacher ON customer (teacher_no);
CREATE INDEX user_info_customer ON user_info (customer_no);
CREATE INDEX delivery_customer ON delivery (customer_no);
CREATE INDEX product_info_code ON product_info (product_code);
CREATE INDEX study_resource_study ON study_resource (study_code);
CREATE INDEX study_config_customer ON study_config (customer_no);
CREATE INDEX word_game_customer ON WORD_GAME (customer_no);

-- Study units by code (the joins with the results), by day of a book (the
-- units of a day, the day statistics), by study type of a book (the
-- statistics of one type) and by goal of a book (the statistics of one
-- goal, which read the book's units of the goal first and take their one
-- column outside the sums from the result with the lowest key, by min(),
-- whatever the order). The day, type or goal comes first: a statement that
-- binds only the book cannot use them.
CREATE INDEX study_info_code ON study_info (study_code);
CREATE INDEX study_info_day ON study_info (day_order, product_code);
CREATE INDEX study_info_type ON study_info (study_type, product_code);
CREATE INDEX study_info_goal ON study_info (goal_type, product_code);

-- Results by child; by book and child in stored order (seq), holding every
-- column, so that the statements of one book read no table row; by book,
-- child and unit for the statistics of some units of a book (their results
-- are only summed or counted); the upload marker.
CREATE INDEX result_study_child ON result_study (customer_no);
CREATE INDEX result_study_book ON result_study
  (product_code, customer_no, seq, study_code, start_dt, end_dt, study_count, regist_dt, upload_seq, upload_dt);
CREATE INDEX result_study_unit ON result_study (product_code, customer_no, study_code);
CREATE INDEX result_study_upload ON result_study (upload_seq);
-- The latest result of a child's book (order by regist_dt desc, limit 1)
-- without sorting all of the book's results. Descending on the time, so
-- that results of the same time come in key order, as the stable sort of the
-- plain tables keeps them; the book first, so that statements binding the
-- child alone cannot use it.
CREATE INDEX result_study_book_time ON result_study (product_code, customer_no, regist_dt DESC);
-- A child's results of one unit. The unit comes first: statements that bind
-- the child alone cannot use it (they would read in unit order).
CREATE INDEX result_study_unit_child ON result_study (study_code, customer_no);

-- The highest upload number of a child's results and visit reports (the
-- cursors of the next sign-in) in one seek. Partial: only a statement that
-- itself asks for upload_seq > 0 can use them, and no statement reading
-- these tables in row order does.
CREATE INDEX result_study_cursor ON result_study (customer_no, upload_seq) WHERE upload_seq > 0;
CREATE INDEX visit_report_cursor ON visit_report (customer_no, upload_seq) WHERE upload_seq > 0;

-- Messages: a child's praise, a conversation (child and parent), a child's
-- memos of a kind.
CREATE INDEX message_praise_customer ON message_praise (customer_no);
CREATE INDEX message_chat_pair ON message_chat (customer_no, user_no);
CREATE INDEX memo_customer ON memo (customer_no, memo_type);

-- Visits by child, by teacher, and the upload marker.
CREATE INDEX visit_report_child ON visit_report (customer_no);
CREATE INDEX visit_report_teacher ON visit_report (teacher_no);
CREATE INDEX visit_report_upload ON visit_report (upload_seq);

-- Planner statistics for the results (row counts: table, then rows per key
-- prefix). Without them SQLite takes any index key for about ten rows and
-- reads a book's results for a unit statistic whole; with them it goes
-- through the units of the type or day and result_study_unit. The figures
-- are set, not measured: they make a unit's results a small part of a
-- child's book, and the book column selective enough that the planner never
-- skips over it to the child column (which would read a child's results in
-- book order). Only the plans of the unit statistics differ from those
-- without statistics. The other tables keep the default estimates.
ANALYZE;
DELETE FROM sqlite_stat1;
INSERT INTO sqlite_stat1 VALUES ('result_study', 'result_study_book', '20000 17 9 1 1 1 1 1 1 1 1');
INSERT INTO sqlite_stat1 VALUES ('result_study', 'result_study_unit', '20000 17 9 2');
INSERT INTO sqlite_stat1 VALUES ('result_study', 'result_study_child', '20000 100');
INSERT INTO sqlite_stat1 VALUES ('result_study', 'result_study_upload', '20000 1');
