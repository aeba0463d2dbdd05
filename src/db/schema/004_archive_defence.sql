-- The archive a hospital can defend.  Workstations log in as members of the group role
-- ostrel_workstation: they read the archive and add to it, and never change it.  Who wrote a row,
-- from where and when is set here, by the server; each row carries a chain hash over the row before
-- it, so a row changed, removed or slipped in afterwards breaks the chain from that row on.  Every
-- view, reprint, export and check of a record leaves a row in archive_trail.  Changes of archived
-- rows are refused by triggers for every role, the owner included, until the triggers are dropped
-- on purpose.
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'ostrel_workstation') THEN
        IF (SELECT rolsuper OR rolcreaterole FROM pg_roles WHERE rolname = current_user) THEN
            -- The role is the cluster's: another database of it may be making it this moment.
            BEGIN
                CREATE ROLE ostrel_workstation NOLOGIN;
            EXCEPTION WHEN duplicate_object OR unique_violation THEN
                NULL;
            END;
        ELSE
            RAISE NOTICE 'ostrel_workstation not made: this role may not create roles';
        END IF;
    END IF;
END $$;

ALTER TABLE records
    ADD COLUMN writer_role text NOT NULL DEFAULT session_user,
    ADD COLUMN workstation text NOT NULL DEFAULT current_setting('application_name'),
    ADD COLUMN client_address inet DEFAULT inet_client_addr(),
    ADD COLUMN chain_position bigint,
    ADD COLUMN chain_hash text NOT NULL DEFAULT '';

-- The text a row's chain hash is taken over: the hash before it, its place, its particulars, the
-- hashes the workstation made of its files, the hashes of the files as stored, and who wrote it.
CREATE FUNCTION records_chain_text(previous text, r records) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT concat_ws(E'\x1f', previous, r.chain_position::text, r.record_key, r."住院号", r."姓名", r."类别",
                     r."写成时间", r."书写人", r."病历哈希", r."PDF哈希",
                     encode(sha256(r.document), 'hex'), encode(sha256(r.pdf), 'hex'), r.writer_role, r.workstation)
$$;

-- Rows kept before this step join the chain in the order they were received.
DO $$
DECLARE
    r records;
    previous text := '';
    place bigint := 0;
BEGIN
    FOR r IN SELECT * FROM records ORDER BY id LOOP
        place := place + 1;
        r.chain_position := place;
        previous := encode(sha256(convert_to(records_chain_text(previous, r), 'UTF8')), 'hex');
        UPDATE records SET chain_position = place, chain_hash = previous WHERE id = r.id;
    END LOOP;
END $$;
ALTER TABLE records ALTER COLUMN chain_position SET NOT NULL;
CREATE UNIQUE INDEX records_chain ON records (chain_position);

CREATE FUNCTION records_receive() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    previous text;
    last_place bigint;
BEGIN
    -- One insert at a time takes the next place: the chain's order is the order of insertion.
    PERFORM pg_advisory_xact_lock(7202602);
    SELECT chain_hash, chain_position INTO previous, last_place FROM records ORDER BY chain_position DESC LIMIT 1;
    NEW.chain_position := coalesce(last_place, 0) + 1;
    NEW.writer_role := session_user;
    NEW.workstation := current_setting('application_name');
    NEW.client_address := inet_client_addr();
    NEW.received_at := now();
    NEW.chain_hash := encode(sha256(convert_to(records_chain_text(coalesce(previous, ''), NEW), 'UTF8')), 'hex');
    RETURN NEW;
END $$;
CREATE TRIGGER records_receive BEFORE INSERT ON records FOR EACH ROW EXECUTE FUNCTION records_receive();

CREATE FUNCTION archive_refuse_change() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION '病历档案只能添加，不能更改或删除（%）', TG_TABLE_NAME USING ERRCODE = 'insufficient_privilege';
END $$;
CREATE TRIGGER records_unchanged BEFORE UPDATE OR DELETE ON records
    FOR EACH ROW EXECUTE FUNCTION archive_refuse_change();
CREATE TRIGGER records_not_emptied BEFORE TRUNCATE ON records
    FOR EACH STATEMENT EXECUTE FUNCTION archive_refuse_change();

CREATE TABLE archive_trail (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    event text NOT NULL,
    record_id bigint NOT NULL REFERENCES records (id),
    program_user text NOT NULL DEFAULT '',
    db_role text NOT NULL DEFAULT session_user,
    workstation text NOT NULL DEFAULT current_setting('application_name'),
    client_address inet DEFAULT inet_client_addr(),
    at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX archive_trail_record ON archive_trail (record_id, id);
CREATE FUNCTION archive_trail_receive() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    NEW.db_role := session_user;
    NEW.workstation := current_setting('application_name');
    NEW.client_address := inet_client_addr();
    NEW.at := now();
    RETURN NEW;
END $$;
CREATE TRIGGER archive_trail_receive BEFORE INSERT ON archive_trail
    FOR EACH ROW EXECUTE FUNCTION archive_trail_receive();
CREATE TRIGGER archive_trail_unchanged BEFORE UPDATE OR DELETE ON archive_trail
    FOR EACH ROW EXECUTE FUNCTION archive_refuse_change();
CREATE TRIGGER archive_trail_not_emptied BEFORE TRUNCATE ON archive_trail
    FOR EACH STATEMENT EXECUTE FUNCTION archive_refuse_change();
CREATE INDEX records_number ON records ("住院号");

REVOKE ALL ON records, archive_trail, templates, schema_version FROM PUBLIC;
DO $$
BEGIN
    IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'ostrel_workstation') THEN
        GRANT USAGE ON SCHEMA public TO ostrel_workstation;
        GRANT SELECT ON records, archive_trail, schema_version TO ostrel_workstation;
        GRANT INSERT (record_key, "住院号", "姓名", "类别", "写成时间", "书写人", "病历文件", "PDF文件",
                      "病历哈希", "PDF哈希", document, pdf) ON records TO ostrel_workstation;
        GRANT INSERT (event, record_id, program_user) ON archive_trail TO ostrel_workstation;
        GRANT SELECT, INSERT, UPDATE, DELETE ON templates TO ostrel_workstation;
        GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO ostrel_workstation;
    END IF;
END $$;
