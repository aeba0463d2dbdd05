-- The archive's searches served by indexes, for a county whose server holds millions of records.
-- A name or an inpatient number is searched by a part of it ("contains"), and Chinese names are
-- two or three characters long, so a trigram index alone would not do: it serves no pattern
-- shorter than three characters.  Instead every name and number is indexed by all its pieces of
-- one, two and three characters (archive_grams, in a GIN index).  A pattern of up to three
-- characters is then one piece looked up, exactly; a longer one is found among the rows holding
-- all its three-character pieces, and strpos() keeps those that really contain it.  The day
-- searched is the first ten characters of 写成时间; one B-tree on that day and the time and ID
-- serves a range of days in the archive's order (newest first), so the list of the newest records
-- stops after its limit, and replaces the index on the time alone.  It compares bytes (collation
-- "C"), as the workstation's own archive orders its records, which sorts fast whatever the
-- database's locale.

-- Every piece of one, two and three characters of a text (with repeats, which the index drops).
CREATE FUNCTION archive_grams(t text) RETURNS text[]
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    pieces text[] := '{}';
BEGIN
    FOR i IN 1 .. length(t) LOOP
        pieces := pieces || ARRAY[substr(t, i, 1), substr(t, i, 2), substr(t, i, 3)];
    END LOOP;
    RETURN pieces;
END $$;

-- The pieces every text containing `p` holds: `p` itself up to three characters, else each of its
-- three-character pieces.
CREATE FUNCTION archive_pattern_grams(p text) RETURNS text[]
LANGUAGE plpgsql IMMUTABLE STRICT PARALLEL SAFE AS $$
DECLARE
    pieces text[] := '{}';
BEGIN
    IF length(p) <= 3 THEN
        RETURN ARRAY[p];
    END IF;
    FOR i IN 1 .. length(p) - 2 LOOP
        pieces := pieces || substr(p, i, 3);
    END LOOP;
    RETURN pieces;
END $$;

CREATE INDEX records_name_grams ON records USING gin (archive_grams("姓名"));
CREATE INDEX records_number_grams ON records USING gin (archive_grams("住院号"));
CREATE INDEX records_written ON records
    ((left("写成时间", 10) COLLATE "C") DESC, ("写成时间" COLLATE "C") DESC, id DESC);
DROP INDEX IF EXISTS records_newest;

-- A search lists at most some hundreds of rows: starting parallel workers for it costs more than
-- they gain (a tenth of a second on a server of two cores).
ALTER TABLE records SET (parallel_workers = 0);

-- The planner's figures for the new index expressions (how often each piece occurs), at once
-- rather than after the server's next automatic analysis.  An empty archive is left unanalysed:
-- figures saying "empty" would make the chain trigger's look-up of the last row a scan of the whole
-- table in every session planned before the archive grows.
DO $$
BEGIN
    IF EXISTS (SELECT FROM records) THEN
        ANALYZE records;
    END IF;
END $$;
