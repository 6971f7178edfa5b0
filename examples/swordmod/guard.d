// The guard's one question.
BEGIN ~SMGUARD~

IF ~NumTimesTalkedTo(0)~ THEN BEGIN greeting
  SAY @4
  IF ~~ THEN REPLY @5 GOTO pass
END

IF ~~ THEN BEGIN pass
  SAY @6
  IF ~~ THEN DO ~SetGlobal("SWORDMOD_MET","GLOBAL",1)~ EXIT
END
