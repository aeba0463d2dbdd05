-- The record archive of every workstation: each written record with its two files (the .doc and
-- its PDF copy) in the database, so one backup of the server keeps everything.  record_key is
-- made by the workstation from the record itself: a record sent twice (a connection lost after
-- the insert, a move run again) is kept once.
CREATE TABLE records (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    record_key text NOT NULL UNIQUE,
    "住院号" text NOT NULL DEFAULT '',
    "姓名" text NOT NULL DEFAULT '',
    "类别" text NOT NULL DEFAULT '',
    "写成时间" text NOT NULL DEFAULT '',
    "书写人" text NOT NULL DEFAULT '',
    "病历文件" text NOT NULL DEFAULT '',
    "PDF文件" text NOT NULL DEFAULT '',
    "病历哈希" text NOT NULL DEFAULT '',
    "PDF哈希" text NOT NULL DEFAULT '',
    document bytea NOT NULL,
    pdf bytea NOT NULL,
    received_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX records_newest ON records ("写成时间" DESC, id DESC);
