-- A check of the whole archive (核对档案 in 病历档案, ostrel --verify-archive) leaves its trace in the
-- trail too: a row of its own, about no single record.
ALTER TABLE archive_trail ALTER COLUMN record_id DROP NOT NULL;
